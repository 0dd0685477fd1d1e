// A Wayland compositor of the test's own: Debian's sway with its headless backend (no screen,
// no input devices, the pixman renderer), in a runtime folder of its own, with the clients the
// tests use: grim reads the screen back, wtype types keys as a virtual keyboard, swaymsg asks
// where a window is and closes it. The compositor refuses to run as root: as root it runs, and
// so do its clients and the program under test, as the unprivileged user nobody.
//
//   support::WaylandCompositor compositor;
//   if (!compositor.running()) GTEST_SKIP() << compositor.whyNot();
//   ... run a program with compositor.clientEnvironment() as compositor.user() ...
//   const auto window = compositor.window("Numerandia");
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/spawned_process.h"

namespace support {

struct WaylandOptions {
  int width = 1600;  // the headless output's size
  int height = 1000;
};

// A window as the compositor has it.
struct CompositorWindow {
  int left = 0;  // on the output
  int top = 0;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
};

class WaylandCompositor {
 public:
  explicit WaylandCompositor(WaylandOptions options = {});
  // Ends the compositor and every client it started, and removes its folder.
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  // Whether it is up and its keyboard attached; if not, why (for GTEST_SKIP).
  bool running() const { return pid_ > 0 && whyNot_.empty(); }
  // Whether it is not running because the machine cannot run it (no sway, grim or wtype, no
  // unprivileged user), rather than because it failed.
  bool cannotRunHere() const { return cannotRunHere_; }
  const std::string& whyNot() const { return whyNot_; }

  // Whom the compositor's clients run as: nobody when the test runs as root, else the test's
  // own user (none).
  const std::optional<ChildUser>& user() const { return user_; }
  // What a client needs to find the compositor: its runtime folder, its socket, its IPC socket.
  std::vector<std::string> clientEnvironment() const;
  // A copy of the file at `path` in the compositor's folder, readable (and, if it was,
  // runnable) by its user, whom a folder above the original may keep out; "" if it failed.
  std::string reachableCopy(const std::string& path) const;
  int width() const { return options_.width; }
  int height() const { return options_.height; }

  // Runs a client (wtype, swaymsg, grim) to its end, as the compositor's user; its output,
  // or nothing when it failed or did not end within `timeout`.
  std::optional<std::string> run(std::vector<std::string> command,
                                 Millis timeout = kDefaultTimeout) const;
  // The output's pixels now, row by row, each 0xRRGGBB; empty if they could not be read.
  std::vector<std::uint32_t> screen() const;
  // The window titled `title`; nothing while there is none.
  std::optional<CompositorWindow> window(std::string_view title) const;
  // Asks the window titled `title` to close, as a close button does.
  bool close(std::string_view title) const;

 private:
  void start();
  bool waitUntilReady();

  WaylandOptions options_;
  std::optional<ChildUser> user_;
  std::string directory_;
  std::string display_;    // the Wayland socket's name, as WAYLAND_DISPLAY takes it
  std::string ipcSocket_;  // sway's, as SWAYSOCK takes it
  pid_t pid_ = -1;
  // A virtual keyboard that stays attached the whole time: wtype's own come and go with each
  // command, and a seat that loses its last keyboard loses the keys on their way.
  pid_t keyboardPid_ = -1;
  bool cannotRunHere_ = false;
  std::string whyNot_;
  mutable int clientRuns_ = 0;
};

}  // namespace support
