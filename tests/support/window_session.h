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
};

// The window's pixels for `frame`, as a window of `width` x `height` must show it: scaled by
// the largest whole number that fits (at least 1), centred, the rest in the border colour.
std::vector<std::uint32_t> windowPicture(const platform::PixelFrame& frame, int width, int height);

// The frames `screen` may show: one for each phase its cursor and blinking cells can be in.
std::vector<platform::PixelFrame> framesOf(const console::TextScreen& screen);

class WindowSession {
 public:
  explicit WindowSession(WindowRunOptions options = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Whether the server is up, the program runs and its window is there; if not, why.
  bool ready() const { return window_.has_value(); }
  // Whether it is not ready because the machine cannot run the test (no Xvfb, no xdotool),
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

  // --- The window's pixels. ---
  std::vector<std::uint32_t> shown();
  // Waits until the window shows `screen` as the renderer draws it, in any of its phases.
  bool waitForScreen(const console::TextScreen& screen, Millis timeout = kDefaultTimeout);
  // Waits until the window shows any of `screens`.
  bool waitForAnyScreen(const std::vector<console::TextScreen>& screens,
                        Millis timeout = kDefaultTimeout);
  // Waits until the window shows `frame`.
  bool waitForFrame(const platform::PixelFrame& frame, Millis timeout = kDefaultTimeout);
  // How the last look of a wait that failed differed, with pictures of both written to /tmp.
  const std::string& report() const { return report_; }
  // How long a wait for pixels sleeps before it looks again (5 ms unless set).
  void setLookAgain(std::chrono::microseconds interval) { lookAgain_ = interval; }

 private:
  bool waitForAnyFrame(const std::vector<platform::PixelFrame>& frames, Millis timeout);
  void describeDifference(const std::vector<std::uint32_t>& shown,
                          const std::vector<std::uint32_t>& wanted, const WindowGeometry& at);

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XClient> client_;
  std::unique_ptr<SpawnedProcess> program_;
  std::optional<XWindowId> window_;
  std::string outputPath_;
  std::chrono::steady_clock::time_point startedAt_;
  std::chrono::microseconds lookAgain_{5000};
  bool cannotRunHere_ = false;
  std::string whyNot_;
  std::string report_;
};

}  // namespace support
