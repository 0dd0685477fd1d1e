/*
 * Builds up an X server, a client connection, optionally a window manager, and then the program,
 * and takes them down again in the destructor. Each step needs the one before, so the constructor
 * returns at the first failure with whyNot_ set; the session is ready exactly when window_ holds
 * an id. Typing goes through xdotool, while pixels are read from the server at the place the
 * client reports for the window.
 */
#include "support/window_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kOpenbox = "/usr/bin/openbox";

bool hasXdotool() {
  return ::access("/usr/bin/xdotool", X_OK) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

WindowSession::WindowSession(WindowRunOptions options) {
  if (!hasXdotool()) {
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
  // startWindowManager() has already set whyNot_, and cannotRunHere_ if openbox is missing.
  if (options.windowManager && !startWindowManager()) return;
  if (!options.keyboardLayout.empty() &&
      !client_->run({"setxkbmap", "-layout", options.keyboardLayout})) {
    whyNot_ = "the keyboard layout " + options.keyboardLayout + " could not be set";
    return;
  }
  SpawnOptions spawn;
  spawn.arguments.push_back(NUMERANDIA_PROGRAM);
  spawn.arguments.insert(spawn.arguments.end(), options.arguments.begin(), options.arguments.end());
  spawn.environment = programEnvironment({"DISPLAY=" + server_->display()}, options.environment);
  outputPath_ = newOutputFile("/tmp/numerandia-window-output-XXXXXX");
  spawn.outputPath = outputPath_;
  // Taken before the spawn, so times measured from it include the program's own start.
  startedAt_ = Clock::now();
  program_ = std::make_unique<SpawnedProcess>(spawn);
  window_ = client_->waitForWindow("Numerandia", kWindowTimeout);
  if (!window_) {
    whyNot_ = "the program's window did not appear; it wrote: " + readFile(outputPath_);
  }
}

bool WindowSession::startWindowManager() {
  if (::access(kOpenbox, X_OK) != 0) {
    cannotRunHere_ = true;
    whyNot_ = "openbox is not installed (Debian package openbox)";
    return false;
  }
  try {
    windowManagerPid_ = spawnTiedToThisProcess(
        {kOpenbox, "--sm-disable"}, {"DISPLAY=" + server_->display(), "PATH=/usr/bin:/bin"},
        {.newSession = true});
  } catch (const std::runtime_error& error) {
    whyNot_ = std::string("openbox did not start: ") + error.what();
    return false;
  }
  // Openbox runs as a separate process, so its start alone does not mean it manages the screen
  // yet; the program must not open its window before that.
  if (!client_->waitForWindowManager()) {
    whyNot_ = "openbox did not take over the screen";
    return false;
  }
  client_->hidePointerEverywhere();
  return true;
}

WindowSession::~WindowSession() {
  // Everything that uses the display ends before the server does: first the program, then the
  // window manager, then the client connection. The output file is removed last, when nothing
  // writes to it any more.
  program_.reset();
  // Still -1 when no window manager was started. After SIGTERM, waitpid collects the process so
  // that no zombie stays behind.
  if (windowManagerPid_ > 0) {
    ::kill(windowManagerPid_, SIGTERM);
    int status = 0;
    ::waitpid(windowManagerPid_, &status, 0);
  }
  client_.reset();
  server_.reset();
  if (!outputPath_.empty()) std::remove(outputPath_.c_str());
}

std::string WindowSession::programOutput() const {
  return outputPath_.empty() ? std::string() : readFile(outputPath_);
}

bool WindowSession::type(const std::vector<std::vector<std::string>>& commands) {
  // The keys go to whichever window has the focus, so it is set first, and --sync waits until it
  // has taken effect. This reads window_, so the session must be ready.
  if (!client_->xdotool({"windowfocus", "--sync", std::to_string(*window_)})) return false;
  // One xdotool for each command: its "type" and "key" take every argument after them. Each
  // has sent its events before the next starts, so they come in this order.
  for (const auto& command : commands) {
    if (!client_->xdotool(command)) return false;
  }
  return true;
}

bool WindowSession::typeAhead(const std::vector<std::vector<std::string>>& commands) {
  program_->sendSignal(SIGSTOP);
  const bool typed = type(commands);
  // Sent even when typing failed, so that the program never stays stopped.
  program_->sendSignal(SIGCONT);
  return typed;
}

std::vector<std::uint32_t> WindowSession::shown() {
  // Without a geometry there is no window to read, and the result is empty.
  const auto at = geometry();
  if (!at) return {};
  return server_->pixels(at->left, at->top, at->width, at->height);
}

std::optional<WindowLook> WindowSession::look() {
  const auto at = geometry();
  if (!at) return std::nullopt;
  // Size and pixels come from the same geometry answer, so the picture's length fits the width and
  // height given with it.
  return WindowLook{at->width, at->height,
                    server_->pixels(at->left, at->top, at->width, at->height)};
}

}  // namespace support
