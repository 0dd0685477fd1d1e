// A test's own connection to an X server: finds a program's top-level window by its title,
// tells where it is, asks it to close as a window manager's close button does, and types keys
// into it as real X events through xdotool (the XTEST extension).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_harness.h"

struct _XDisplay;

namespace support {

using XWindowId = unsigned long;

struct WindowGeometry {
  int left = 0;  // on the screen
  int top = 0;
  int width = 0;
  int height = 0;
};

class XClient {
 public:
  // Connects to `display` (":7"); connected() tells whether that worked.
  explicit XClient(std::string display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // The first mapped top-level window titled `title`, waiting for one to appear.
  std::optional<XWindowId> waitForWindow(std::string_view title, Millis timeout = kDefaultTimeout);
  // Where the window is and its size; nothing once it is gone.
  std::optional<WindowGeometry> geometry(XWindowId window);
  // Waits until the window's size is `width` x `height`.
  bool waitForSize(XWindowId window, int width, int height, Millis timeout = kDefaultTimeout);
  // What a window manager's close button sends: WM_DELETE_WINDOW.
  void requestClose(XWindowId window);

  // Waits until a window manager has taken over the screen: it names itself on the root and
  // maps the windows it is asked to.
  bool waitForWindowManager(Millis timeout = kDefaultTimeout);
  // Whether the window manager has the window full screen, or maximised both ways.
  bool fullscreen(XWindowId window);
  bool maximised(XWindowId window);
  // Asks the window manager to maximise the window, as its maximise button does.
  void maximise(XWindowId window);
  // Whether the pointer's picture is empty (hidden) where it is now.
  bool pointerHidden();
  // Keeps the pointer out of the screen's pixels, wherever it is, while this client is
  // connected (the window manager gives the screen a pointer that would show on the window).
  void hidePointerEverywhere();

  // Runs xdotool on this display with `arguments` ("key", "Return", ...); true when it
  // succeeded.
  bool xdotool(std::vector<std::string> arguments) const;
  // Runs the X program `command` (its name first) on this display; true when it succeeded.
  bool run(std::vector<std::string> command) const;

 private:
  std::optional<XWindowId> findWindow(std::string_view title);
  std::optional<XWindowId> findWindowUnder(unsigned long parent, std::string_view title, int depth);
  bool hasState(XWindowId window, const char* state);
  bool mapsWindows(std::chrono::steady_clock::time_point deadline);

  std::string display_;
  _XDisplay* connection_ = nullptr;
};

}  // namespace support
