// The real program in its window on a Wayland compositor of the test's own (wayland_compositor.h),
// with what the tests do to it: type keys through a virtual keyboard, read the window's pixels
// back and compare them with the renderer's frame of the same screen, close it as a close
// button does. The program runs as the compositor's user, from a copy it can reach.
//
//   support::WaylandSession game;
//   if (game.cannotRunHere()) GTEST_SKIP() << game.whyNot();
//   game.type({{"1"}, {"-k", "Return"}});
//   EXPECT_TRUE(game.waitForScreen(expectedScreen)) << game.report();
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/spawned_process.h"
#include "support/wayland_compositor.h"
#include "support/window_watcher.h"

namespace support {

struct WaylandRunOptions {
  std::vector<std::string> arguments{"--window"};  // after the program's name
  // Besides the compositor's and a UTF-8 locale; SDL_AUDIODRIVER=dummy unless this sets it.
  std::vector<std::string> environment{};
  WaylandOptions compositor{};
};

class WaylandSession : public WindowWatcher {
 public:
  explicit WaylandSession(WaylandRunOptions options = {});
  ~WaylandSession() override;
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Whether the compositor is up, the program runs and its window is there; if not, why.
  bool ready() const { return ready_; }
  // Whether it is not ready because the machine cannot run the test (see WaylandCompositor).
  bool cannotRunHere() const { return cannotRunHere_; }
  const std::string& whyNot() const { return whyNot_; }

  WaylandCompositor& compositor() { return *compositor_; }
  SpawnedProcess& program() { return *program_; }
  // What the program has written to its standard output and error so far.
  std::string programOutput() const;
  // Where the window is and whether it is full screen; nothing once it is gone.
  std::optional<CompositorWindow> window() const { return compositor_->window("Numerandia"); }
  // Waits until the window is (or is not) full screen, at `width` x `height`.
  bool waitForWindow(bool fullscreen, int width, int height, Millis timeout = kDefaultTimeout);

  // --- Keys through the compositor's virtual keyboard. Each list is one wtype command's
  // arguments ({"722"}, {"-k", "Return"}), run in turn. ---
  bool type(const std::vector<std::vector<std::string>>& commands);
  // The same typed while the program is stopped: every key is waiting when it goes on.
  bool typeAhead(const std::vector<std::vector<std::string>>& commands);
  bool requestClose() { return compositor_->close("Numerandia"); }

 protected:
  std::optional<WindowLook> look() override;

 private:
  std::unique_ptr<WaylandCompositor> compositor_;
  std::unique_ptr<SpawnedProcess> program_;
  std::string outputPath_;
  bool ready_ = false;
  bool cannotRunHere_ = false;
  std::string whyNot_;
};

}  // namespace support
