// The real program in its window on an X server of the test's own, with what the tests do to
// it: type keys as real X events, read the window's pixels back and compare them with the
// renderer's frame of the same screen, close it as a window manager's close button does.
//
//   support::WindowSession game;
//   if (!game.ready()) GTEST_SKIP() << game.whyNot();
//   game.typeAhead({"type", "1"}, {"key", "Return"});
//   EXPECT_TRUE(game.waitForScreen(expectedScreen)) << game.report();
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"
#include "support/spawned_process.h"
#include "support/window_watcher.h"
#include "support/x_client.h"
#include "support/x_server.h"

namespace support {

struct WindowRunOptions {
  std::vector<std::string> arguments{"--window"};  // after the program's name
  // Besides DISPLAY and a UTF-8 locale; SDL_AUDIODRIVER=dummy unless this sets it.
  std::vector<std::string> environment{};
  XvfbOptions screen{};
  // The X keyboard's layout ("it"), set before the program starts; empty: the server's own.
  std::string keyboardLayout{};
  // A window manager (Debian's openbox) on the screen before the program starts; without one
  // nothing frames, maximises or makes full screen the window.
  bool windowManager = false;
};

class WindowSession : public WindowWatcher {
 public:
  explicit WindowSession(WindowRunOptions options = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Whether the server is up, the program runs and its window is there; if not, why.
  bool ready() const { return window_.has_value(); }
  // Whether it is not ready because the machine cannot run the test (no Xvfb, xdotool or
  // openbox),
  // rather than because the program failed.
  bool cannotRunHere() const { return cannotRunHere_; }
  const std::string& whyNot() const { return whyNot_; }

  XvfbServer& server() { return *server_; }
  XClient& client() { return *client_; }
  SpawnedProcess& program() { return *program_; }
  XWindowId window() const { return *window_; }
  // What the program has written to its standard output and error so far.
  std::string programOutput() const;
  // When the program was started, on the steady clock.
  std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }
  std::optional<WindowGeometry> geometry() { return client_->geometry(*window_); }

  // --- Keys, as real X events into the focused window. Each list is one xdotool command
  // ({"type", "722"}, {"key", "Return"}), run in turn. ---
  bool type(const std::vector<std::vector<std::string>>& commands);
  // The same typed while the program is stopped: every key is waiting when it goes on, as
  // keys typed ahead of the game.
  bool typeAhead(const std::vector<std::vector<std::string>>& commands);
  void requestClose() { client_->requestClose(*window_); }

  // --- The window's pixels: WindowWatcher's waits, and the pixels now. ---
  std::vector<std::uint32_t> shown();

 protected:
  std::optional<WindowLook> look() override;

 private:
  bool startWindowManager();

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XClient> client_;
  pid_t windowManagerPid_ = -1;
  std::unique_ptr<SpawnedProcess> program_;
  std::optional<XWindowId> window_;
  std::string outputPath_;
  std::chrono::steady_clock::time_point startedAt_;
  bool cannotRunHere_ = false;
  std::string whyNot_;
};

}  // namespace support
