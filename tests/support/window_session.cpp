/*
 * Runs the program on a private X server, types into its window and compares the window's pixels
 * with frames rendered in the test. The constructor brings up server, client and program in that
 * order and stops at the first failure, leaving the reason in whyNot_. The waits for screens and
 * frames all end in waitForAnyFrame(), which scales each wanted frame to the window's present size
 * and looks again until one matches exactly. When time runs out, describeDifference() turns the
 * last look into a report and two pictures.
 */
#include "support/window_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "tools/png/png_writer.h"

namespace support {

namespace {

using Clock = std::chrono::steady_clock;
using platform::BlinkPhases;
using platform::kFramePixelHeight;
using platform::kFramePixelWidth;
using platform::PixelFrame;

bool hasXdotool() {
  return ::access("/usr/bin/xdotool", X_OK) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

// The frame is enlarged by a whole number and centred. A window 2.5 frames wide and 3 high gets
// scale 2, with a quarter of a frame of border on either side and half a frame above and below.
std::vector<std::uint32_t> windowPicture(const PixelFrame& frame, int width, int height) {
  // The scale is at least 1, so in a window smaller than the frame `left` or `top` turns negative
  // and the frame's edges are cut off evenly.
  const int scale = std::max(1, std::min(width / kFramePixelWidth, height / kFramePixelHeight));
  const int left = (width - scale * kFramePixelWidth) / 2;
  const int top = (height - scale * kFramePixelHeight) / 2;
  const std::uint32_t border = frame.at(0, 0);
  std::vector<std::uint32_t> picture(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), border);
  for (int y = 0; y < height; ++y) {
    const int frameY = y - top;
    if (frameY < 0 || frameY >= scale * kFramePixelHeight) continue;
    for (int x = 0; x < width; ++x) {
      const int frameX = x - left;
      if (frameX < 0 || frameX >= scale * kFramePixelWidth) continue;
      // Whole division makes each frame pixel a square block: at scale 2, frameX 6 and 7 both read
      // frame column 3.
      picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(x)] = frame.at(frameX / scale, frameY / scale);
    }
  }
  return picture;
}

// The blink phase at the moment of a look is unknown, so any of the four combinations may be
// showing. Equal pictures are kept once: a screen on which nothing blinks yields a single frame.
std::vector<PixelFrame> framesOf(const console::TextScreen& screen) {
  std::vector<PixelFrame> frames;
  for (const bool cells : {true, false}) {
    for (const bool cursor : {true, false}) {
      PixelFrame frame;
      platform::renderScreen(screen, BlinkPhases{cells, cursor}, frame);
      const bool seen = std::any_of(frames.begin(), frames.end(), [&](const PixelFrame& other) {
        return other.pixels == frame.pixels;
      });
      if (!seen) frames.push_back(std::move(frame));
    }
  }
  return frames;
}

WindowSession::WindowSession(WindowRunOptions options) {
  if (!hasXdotool()) {
    // Set when the machine lacks what the test needs, apart from later failures, which set whyNot_
    // alone.
    cannotRunHere_ = true;
    whyNot_ = "xdotool is not installed (Debian package xdotool)";
    return;
  }
  server_ = std::make_unique<XvfbServer>(options.screen);
  if (!server_->running()) {
    cannotRunHere_ = true;
    whyNot_ = server_->whyNot();
    return;
  }
  client_ = std::make_unique<XClient>(server_->display());
  if (!client_->connected()) {
    whyNot_ = "cannot connect to the test's own X server " + server_->display();
    return;
  }
  if (!options.keyboardLayout.empty() &&
      !client_->run({"setxkbmap", "-layout", options.keyboardLayout})) {
    whyNot_ = "the keyboard layout " + options.keyboardLayout + " could not be set";
    return;
  }
  SpawnOptions spawn;
  spawn.arguments.push_back(NUMERANDIA_PROGRAM);
  spawn.arguments.insert(spawn.arguments.end(), options.arguments.begin(), options.arguments.end());
  spawn.environment = {"DISPLAY=" + server_->display(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  // rfind from position 0 tests for a prefix. The dummy driver is added only if the caller has not
  // chosen one, so a test can still play to a real sound server.
  const bool audioGiven =
      std::any_of(options.environment.begin(), options.environment.end(),
                  [](const std::string& v) { return v.rfind("SDL_AUDIODRIVER=", 0) == 0; });
  if (!audioGiven) spawn.environment.push_back("SDL_AUDIODRIVER=dummy");
  spawn.environment.insert(spawn.environment.end(), options.environment.begin(),
                           options.environment.end());
  char output[] = "/tmp/numerandia-window-output-XXXXXX";
  // mkstemp creates the file under a unique name and fills that name into `output`. The descriptor
  // is not needed, as the child opens the file by its path.
  const int fd = ::mkstemp(output);
  if (fd >= 0) ::close(fd);
  outputPath_ = output;
  spawn.outputPath = outputPath_;
  // Taken before the spawn, so times measured from it include the program's own start.
  startedAt_ = Clock::now();
  program_ = std::make_unique<SpawnedProcess>(spawn);
  window_ = client_->waitForWindow("Numerandia");
  if (!window_) {
    whyNot_ = "the program's window did not appear; it wrote: " + readFile(outputPath_);
  }
}

WindowSession::~WindowSession() {
  // The program goes first, while its display still exists, then the client's connection, and the
  // server they both use last. The output file is removed once nothing writes to it.
  program_.reset();
  client_.reset();
  server_.reset();
  if (!outputPath_.empty()) std::remove(outputPath_.c_str());
}

std::string WindowSession::programOutput() const {
  return outputPath_.empty() ? std::string() : readFile(outputPath_);
}

bool WindowSession::type(const std::vector<std::vector<std::string>>& commands) {
  // The keys go to whichever window has the focus, so --sync waits until it has moved. A window
  // must have been found before this is called.
  if (!client_->xdotool({"windowfocus", "--sync", std::to_string(*window_)})) return false;
  // One xdotool for each command: its "type" and "key" take every argument after them. Each
  // has sent its events before the next starts, so they come in this order.
  for (const auto& command : commands) {
    if (!client_->xdotool(command)) return false;
  }
  return true;
}

bool WindowSession::typeAhead(const std::vector<std::vector<std::string>>& commands) {
  // While the program is stopped, the X server queues its events, so on going on it finds all the
  // keys waiting together. It is continued even when typing failed, or it would stay stopped.
  program_->sendSignal(SIGSTOP);
  const bool typed = type(commands);
  program_->sendSignal(SIGCONT);
  return typed;
}

std::vector<std::uint32_t> WindowSession::shown() {
  const auto at = geometry();
  if (!at) return {};
  return server_->pixels(at->left, at->top, at->width, at->height);
}

bool WindowSession::waitForScreen(const console::TextScreen& screen, Millis timeout) {
  return waitForAnyFrame(framesOf(screen), timeout);
}

bool WindowSession::waitForAnyScreen(const std::vector<console::TextScreen>& screens,
                                     Millis timeout) {
  std::vector<PixelFrame> frames;
  for (const console::TextScreen& screen : screens) {
    // The blink phases of all the screens go into one list, so a match does not tell which screen
    // was seen.
    for (PixelFrame& frame : framesOf(screen)) frames.push_back(std::move(frame));
  }
  return waitForAnyFrame(frames, timeout);
}

bool WindowSession::waitForFrame(const PixelFrame& frame, Millis timeout) {
  return waitForAnyFrame({frame}, timeout);
}

bool WindowSession::waitForAnyFrame(const std::vector<PixelFrame>& frames, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::uint32_t> lastShown, lastWanted;
  WindowGeometry lastAt;
  for (;;) {
    // Asked again at each look, because the window may have moved or changed size. The deadline is
    // tested after the comparison, so even a zero timeout gets one look.
    if (const auto at = geometry()) {
      const std::vector<std::uint32_t> now =
          server_->pixels(at->left, at->top, at->width, at->height);
      for (const PixelFrame& frame : frames) {
        std::vector<std::uint32_t> wanted = windowPicture(frame, at->width, at->height);
        if (wanted == now) return true;
        // After a failed look this holds the last frame of the list, so the report compares with
        // that one and not with the nearest.
        lastWanted = std::move(wanted);
      }
      lastShown = now;
      lastAt = *at;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(lookAgain_);
  }
  describeDifference(lastShown, lastWanted, lastAt);
  return false;
}

void WindowSession::describeDifference(const std::vector<std::uint32_t>& shown,
                                       const std::vector<std::uint32_t>& wanted,
                                       const WindowGeometry& at) {
  // Nothing can be compared if no look found a window or no frames were given.
  if (shown.empty() || shown.size() != wanted.size()) {
    report_ = "no window to read";
    return;
  }
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == wanted[i]) continue;
    if (differing++ == 0) first = i;
  }
  char text[256];
  // An index becomes a position by the window's width: in a window 640 wide, index 1285 is (5,2).
  std::snprintf(
      text, sizeof text,
      "%zu of %zu pixels differ in the %d x %d window; first at (%zu,%zu): #%06X, not #%06X",
      differing, shown.size(), at.width, at.height, first % static_cast<std::size_t>(at.width),
      first / static_cast<std::size_t>(at.width), shown[first], wanted[first]);
  report_ = text;
  // The process id keeps tests running side by side from sharing names; failures within one
  // process use the same two.
  const std::string stem = "/tmp/numerandia-window-" + std::to_string(::getpid());
  if (png::writeRgb(stem + "-shown.png", at.width, at.height, shown) &&
      png::writeRgb(stem + "-wanted.png", at.width, at.height, wanted)) {
    report_ += " (pictures: " + stem + "-shown.png, -wanted.png)";
  }
}

}  // namespace support
