// What the tests compare a real window with: the renderer's frame of a screen as a window of a
// given size must show it, and a watch on the window's pixels that waits until they are that
// picture. The X11 and the Wayland sessions each say how to read their window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"
#include "platform/window/window_layout.h"
#include "support/pty_harness.h"

namespace support {

using platform::WindowFit;

// How long a session waits for the program's window: longer than the program's own wait for
// its display, which on a busy machine grows from 2 s up to 20 s, so that the program, not
// the test, says when a display has not shown it.
inline constexpr Millis kWindowTimeout{30000};

// What both window sessions give the program: `environment` (the display's own variables),
// the locale, SDL's dummy audio driver unless `given` names a driver, and then `given`.
std::vector<std::string> programEnvironment(std::vector<std::string> environment,
                                            const std::vector<std::string>& given);
// A new empty file for what the program writes, made from mkstemp's `pattern`.
std::string newOutputFile(std::string pattern);

// The window's pixels for `frame`, as a window of `width` x `height` fitted as `fit` must show
// it (window_layout.h): each pixel the frame pixel under its centre, the rest in the border
// colour.
std::vector<std::uint32_t> windowPicture(const platform::PixelFrame& frame, int width, int height,
                                         WindowFit fit = WindowFit::wholeFrame);

// The frames `screen` may show: one for each phase its cursor and blinking cells can be in.
std::vector<platform::PixelFrame> framesOf(const console::TextScreen& screen);

// A window's pixels as read at one moment, row by row, each 0xRRGGBB.
struct WindowLook {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

class WindowWatcher {
 public:
  virtual ~WindowWatcher() = default;

  // Waits until the window shows `screen` as the renderer draws it, in any of its phases,
  // fitted as `fit`.
  bool waitForScreen(const console::TextScreen& screen, Millis timeout = kDefaultTimeout,
                     WindowFit fit = WindowFit::wholeFrame);
  // Waits until the window shows the game's last screen `screen` (its cursor shown) with the
  // cursor drawn: only once the game has ended does the cursor show again, so the screen
  // just before, which looks the same while the cursor blinks off, does not count.
  bool waitForEndOfGame(const console::TextScreen& screen, Millis timeout = kDefaultTimeout);
  // Waits until the window shows any of `screens`.
  bool waitForAnyScreen(const std::vector<console::TextScreen>& screens,
                        Millis timeout = kDefaultTimeout);
  // Waits until the window shows `frame`.
  bool waitForFrame(const platform::PixelFrame& frame, Millis timeout = kDefaultTimeout);
  // How the last look of a wait that failed differed, with pictures of both written to /tmp.
  const std::string& report() const { return report_; }
  // How long a wait for pixels sleeps before it looks again (5 ms unless set).
  void setLookAgain(std::chrono::microseconds interval) { lookAgain_ = interval; }

 protected:
  // The window's pixels now; nothing while there is no window to read.
  virtual std::optional<WindowLook> look() = 0;

 private:
  bool waitForAnyFrame(const std::vector<platform::PixelFrame>& frames, Millis timeout,
                       WindowFit fit);
  void describeDifference(const WindowLook& shown, const std::vector<std::uint32_t>& wanted);

  std::chrono::microseconds lookAgain_{5000};
  std::string report_;
};

}  // namespace support
