/*
 * Brings up a compositor, starts the program as its client and keeps both for the life of the
 * session. The constructor works step by step and returns at the first failure with whyNot_ set;
 * ready_ turns true only once the window has appeared. From then on everything passes through the
 * compositor: keys by wtype, the window's place by a query, its pixels cut out of a picture of the
 * whole output. The program's output collects in a temporary file, which feeds the failure
 * messages and goes with the session.
 */
#include "support/wayland_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
  // The buffer iterator keeps blanks and line ends as they are; a file that cannot be opened reads
  // as an empty string.
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The leak checker's options of this process, with its suppressions read from a copy that
// `compositor`'s user can reach; nothing if this process has none.
std::optional<std::string> reachableLeakOptions(const WaylandCompositor& compositor) {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) return std::nullopt;
  std::string rewritten = options;
  const std::string key = "suppressions=";
  const std::size_t at = rewritten.find(key);
  if (at == std::string::npos) return "LSAN_OPTIONS=" + rewritten;
  const std::size_t start = at + key.size();
  // The path runs to the next ':' or, when it is the last option, to the end of the string, which
  // std::min picks because npos is larger than any size. In "suppressions=/a/b:x=1" start is 13
  // and end 17.
  const std::size_t end = std::min(rewritten.find(':', start), rewritten.size());
  const std::string copy = compositor.reachableCopy(rewritten.substr(start, end - start));
  rewritten.replace(start, end - start, copy);
  return "LSAN_OPTIONS=" + rewritten;
}

}  // namespace

WaylandSession::WaylandSession(WaylandRunOptions options) {
  compositor_ = std::make_unique<WaylandCompositor>(options.compositor);
  if (!compositor_->running()) {
    cannotRunHere_ = compositor_->cannotRunHere();
    whyNot_ = compositor_->whyNot();
    return;
  }
  const std::string program = compositor_->reachableCopy(NUMERANDIA_PROGRAM);
  if (program.empty()) {
    whyNot_ = "the program cannot be copied where the compositor's user reaches it";
    return;
  }
  SpawnOptions spawn;
  spawn.arguments.push_back(program);
  spawn.arguments.insert(spawn.arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = compositor_->clientEnvironment();
  // Ahead of the passed variables, so that this one counts.
  if (const auto leakOptions = reachableLeakOptions(*compositor_)) {
    environment.push_back(*leakOptions);
  }
  spawn.environment = programEnvironment(std::move(environment), options.environment);
  outputPath_ = newOutputFile("/tmp/numerandia-wayland-output-XXXXXX");
  spawn.outputPath = outputPath_;
  spawn.user = compositor_->user();
  program_ = std::make_unique<SpawnedProcess>(spawn);
  const auto deadline = Clock::now() + kWindowTimeout;
  while (!window()) {
    // A program that has ended stops the wait at once, so a failed start is reported with its
    // output instead of after the whole kWindowTimeout.
    if (!program_->running() || Clock::now() >= deadline) {
      whyNot_ = "the program's window did not appear; it wrote: " + readFile(outputPath_);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ready_ = true;
}

WaylandSession::~WaylandSession() {
  // The client goes before the compositor it is connected to, and the output file last, once the
  // program that writes to it has gone.
  program_.reset();
  compositor_.reset();
  if (!outputPath_.empty()) std::remove(outputPath_.c_str());
}

std::string WaylandSession::programOutput() const {
  return outputPath_.empty() ? std::string() : readFile(outputPath_);
}

bool WaylandSession::waitForWindow(bool fullscreen, int width, int height, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // State and size must all match in one and the same answer. The deadline is checked after the
    // query, so even a zero timeout looks once.
    const auto now = window();
    if (now && now->fullscreen == fullscreen && now->width == width && now->height == height) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool WaylandSession::type(const std::vector<std::vector<std::string>>& commands) {
  for (const auto& command : commands) {
    std::vector<std::string> wtype{"/usr/bin/wtype"};
    wtype.insert(wtype.end(), command.begin(), command.end());
    // run() waits for each wtype to end, which keeps the keys in order. The first failure stops
    // the rest, but keys already sent stay sent.
    if (!compositor_->run(wtype)) return false;
  }
  return true;
}

bool WaylandSession::typeAhead(const std::vector<std::vector<std::string>>& commands) {
  program_->sendSignal(SIGSTOP);
  const bool typed = type(commands);
  // Sent whether or not the typing worked; otherwise the program would stay stopped.
  program_->sendSignal(SIGCONT);
  return typed;
}

std::optional<WindowLook> WaylandSession::look() {
  const auto at = window();
  if (!at) return std::nullopt;
  const std::vector<std::uint32_t> screen = compositor_->screen();
  if (screen.empty()) return std::nullopt;
  WindowLook look{at->width, at->height, {}};
  look.pixels.reserve(static_cast<std::size_t>(at->width) * static_cast<std::size_t>(at->height));
  for (int y = at->top; y < at->top + at->height; ++y) {
    for (int x = at->left; x < at->left + at->width; ++x) {
      // A window may reach past the output's edge. Those pixels count as 0, so the picture still
      // has width times height entries. Inside, the output is indexed row by row: at 1600 wide, x
      // = 10 and y = 2 give 3210.
      const bool inside = x >= 0 && y >= 0 && x < compositor_->width() && y < compositor_->height();
      look.pixels.push_back(inside ? screen[static_cast<std::size_t>(y) *
                                                static_cast<std::size_t>(compositor_->width()) +
                                            static_cast<std::size_t>(x)]
                                   : 0);
    }
  }
  return look;
}

}  // namespace support
