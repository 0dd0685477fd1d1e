/*
 * Decides whether a window shows an expected screen by comparing pixels exactly. A text screen is
 * rendered to a frame for each blink phase it may be caught in, each frame is laid out at the
 * window's current size, and the result is compared with what the subclass's look() returns. The
 * public waits differ only in the frames they accept and all end in waitForAnyFrame(), which
 * leaves a report when time runs out. Helpers for starting the program, its environment and its
 * output file, are here too.
 */
#include "support/window_watcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/png/png_writer.h"

namespace support {

namespace {

using Clock = std::chrono::steady_clock;
using platform::BlinkPhases;
using platform::kFramePixelHeight;
using platform::kFramePixelWidth;
using platform::PixelFrame;

// Looks that come a steady time apart can keep meeting a blink in the same phase: a
// compositor gives its picture at its next frame, and while nothing else changes its frames
// come with the blinks, so a look that takes longer than a blink's phase meets every other one.
// After the first few looks the time between them varies, over more than a phase.
std::chrono::milliseconds staggerAfter(int looks) {
  constexpr int kSteadyLooks = 8;
  constexpr std::chrono::milliseconds kStaggerStep{37};
  if (looks < kSteadyLooks) return std::chrono::milliseconds{0};
  // Looks 0 to 7 add nothing; then look 8 adds 3 steps (111 ms), look 9 adds 148, look 10 adds 0,
  // look 11 adds 37, and so on round the five values.
  return kStaggerStep * (looks % 5);
}

}  // namespace

std::vector<std::uint32_t> windowPicture(const PixelFrame& frame, int width, int height,
                                         WindowFit fit) {
  const platform::WindowLayout layout = platform::layoutFor(width, height, fit);
  // The frame's top left pixel gives the colour for everything around the frame.
  const std::uint32_t border = frame.at(0, 0);
  std::vector<std::uint32_t> picture(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), border);
  for (int y = 0; y < height; ++y) {
    // Works backwards, from each window pixel to the frame pixel it shows, so no window pixel is
    // left out at any scale. Rows and columns that fall outside the frame keep the border colour.
    const int frameY = layout.frameRowAt(y);
    if (frameY < 0 || frameY >= kFramePixelHeight) continue;
    for (int x = 0; x < width; ++x) {
      const int frameX = layout.frameColumnAt(x);
      if (frameX < 0 || frameX >= kFramePixelWidth) continue;
      picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(x)] = frame.at(frameX, frameY);
    }
  }
  return picture;
}

std::vector<PixelFrame> framesOf(const console::TextScreen& screen) {
  std::vector<PixelFrame> frames;
  for (const bool cells : {true, false}) {
    for (const bool cursor : {true, false}) {
      PixelFrame frame;
      platform::renderScreen(screen, BlinkPhases{cells, cursor}, frame);
      // Phases that make no difference give equal frames, and each duplicate would cost another
      // full comparison at every look. A screen on which nothing blinks leaves one frame, and four
      // is the most.
      const bool seen = std::any_of(frames.begin(), frames.end(), [&](const PixelFrame& other) {
        return other.pixels == frame.pixels;
      });
      if (!seen) frames.push_back(std::move(frame));
    }
  }
  return frames;
}

bool WindowWatcher::waitForScreen(const console::TextScreen& screen, Millis timeout,
                                  WindowFit fit) {
  return waitForAnyFrame(framesOf(screen), timeout, fit);
}

bool WindowWatcher::waitForEndOfGame(const console::TextScreen& screen, Millis timeout) {
  // Only the phases with the cursor on are accepted, so a window whose cursor never shows fails
  // here, though it could pass waitForScreen().
  std::vector<PixelFrame> frames(2);
  platform::renderScreen(screen, BlinkPhases{true, true}, frames[0]);
  platform::renderScreen(screen, BlinkPhases{false, true}, frames[1]);
  return waitForAnyFrame(frames, timeout, WindowFit::wholeFrame);
}

bool WindowWatcher::waitForAnyScreen(const std::vector<console::TextScreen>& screens,
                                     Millis timeout) {
  std::vector<PixelFrame> frames;
  for (const console::TextScreen& screen : screens) {
    for (PixelFrame& frame : framesOf(screen)) frames.push_back(std::move(frame));
  }
  return waitForAnyFrame(frames, timeout, WindowFit::wholeFrame);
}

bool WindowWatcher::waitForFrame(const PixelFrame& frame, Millis timeout) {
  return waitForAnyFrame({frame}, timeout, WindowFit::wholeFrame);
}

bool WindowWatcher::waitForAnyFrame(const std::vector<PixelFrame>& frames, Millis timeout,
                                    WindowFit fit) {
  const auto deadline = Clock::now() + timeout;
  std::optional<WindowLook> lastShown;
  std::vector<std::uint32_t> lastWanted;
  for (int looks = 0;; ++looks) {
    if (auto now = look()) {
      for (const PixelFrame& frame : frames) {
        // Laid out anew at each look, because the window may have changed size since the last one.
        std::vector<std::uint32_t> wanted = windowPicture(frame, now->width, now->height, fit);
        if (wanted == now->pixels) return true;
        // After a failed look this holds the last frame of the list, so the report compares with
        // that one, not with the nearest match.
        lastWanted = std::move(wanted);
      }
      lastShown = std::move(now);
    }
    // Checked after the look, so a zero timeout still compares once.
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(lookAgain_ + staggerAfter(looks));
  }
  if (!lastShown) {
    report_ = "no window to read";
  } else {
    describeDifference(*lastShown, lastWanted);
  }
  return false;
}

void WindowWatcher::describeDifference(const WindowLook& shown,
                                       const std::vector<std::uint32_t>& wanted) {
  // Guards the indexing below: both pictures must have the same length and at least one pixel.
  if (shown.pixels.empty() || shown.pixels.size() != wanted.size()) {
    report_ = "no window to read";
    return;
  }
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
    if (shown.pixels[i] == wanted[i]) continue;
    if (differing++ == 0) first = i;
  }
  const auto width = static_cast<std::size_t>(shown.width);
  char text[256];
  // The index is turned back into a place by the row length: in a window 640 wide, first = 1290 is
  // column 10, row 2.
  std::snprintf(
      text, sizeof text,
      "%zu of %zu pixels differ in the %d x %d window; first at (%zu,%zu): #%06X, not #%06X",
      differing, shown.pixels.size(), shown.width, shown.height, first % width, first / width,
      shown.pixels[first], wanted[first]);
  report_ = text;
  // The process id keeps tests running side by side from sharing the files; a later failure in the
  // same process uses the same names again.
  const std::string stem = "/tmp/numerandia-window-" + std::to_string(::getpid());
  if (png::writeRgb(stem + "-shown.png", shown.width, shown.height, shown.pixels) &&
      png::writeRgb(stem + "-wanted.png", shown.width, shown.height, wanted)) {
    report_ += " (pictures: " + stem + "-shown.png, -wanted.png)";
  }
}

std::vector<std::string> programEnvironment(std::vector<std::string> environment,
                                            const std::vector<std::string>& given) {
  environment.insert(environment.end(), {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  const bool audioGiven = std::any_of(given.begin(), given.end(), [](const std::string& v) {
    // rfind from position 0 can only match at the start, so this tests for a prefix. An entry with
    // an empty value also counts as given.
    return v.rfind("SDL_AUDIODRIVER=", 0) == 0;
  });
  if (!audioGiven) environment.push_back("SDL_AUDIODRIVER=dummy");
  environment.insert(environment.end(), given.begin(), given.end());
  return environment;
}

std::string newOutputFile(std::string pattern) {
  // mkstemp replaces the X's in place, which is why the pattern is taken by value and returned as
  // the name. The file is created and only closed, so the name stays taken until the caller
  // removes it.
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  return pattern;
}

}  // namespace support
