/*
 * Runs a headless sway in a private folder under /tmp and lets a test see and close the windows in
 * it. start() goes step by step from the tools needed to a running compositor with a keyboard, and
 * a step that fails leaves its reason in whyNot_ and ends the start. After that, screen(),
 * window() and close() each start a short-lived client through run(), which hands it the sockets
 * found at the start and reads back what it printed.
 */
#include "support/wayland_compositor.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSway = "/usr/bin/sway";
constexpr Millis kStartTimeout{30'000};
// How long stopProcess() lets a process act on SIGTERM before it sends SIGKILL.
constexpr Millis kStopGrace{5'000};
// A day: longer than any test, ended with the compositor.
constexpr const char* kKeyboardStays = "86400000";
// Sway makes this file itself, through the exec line in its configuration, so its presence shows
// that the configuration was read and commands run.
constexpr const char* kReadyFile = "ready";

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

// The last lines of a log, for a reason.
std::string tail(const std::string& text, std::size_t lines = 5) {
  // Each step moves back to the newline before, and a newline at the very end uses up one step:
  // with 2 lines, "a\nb\nc\n" goes from 6 to 5 to 3 and gives "\nc\n". The result then starts with
  // a newline, which is why callers put it straight after a colon.
  std::size_t at = text.size();
  while (lines-- > 0 && at > 0) {
    const std::size_t newline = text.rfind('\n', at - 1);
    if (newline == std::string::npos) return text;
    at = newline;
  }
  return text.substr(at);
}

// Whether the process has ended (it is reaped then).
bool ended(pid_t pid) {
  int status = 0;
  // This is true only once for a process: after the reaping waitpid() fails and the answer is
  // false, so a caller has to forget the id.
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

void stopProcess(pid_t pid) {
  // An id of -1 stands for a process never started or already reaped. Passed to kill(), it would
  // signal every process this one may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kStopGrace;
  while (!ended(pid)) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // SIGKILL cannot be ignored, so a wait without a limit is fine here, and it leaves no zombie
      // behind.
      int status = 0;
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The integer after `"name": ` from `at` on in sway's JSON; nothing if it is not there.
std::optional<int> jsonInteger(const std::string& json, std::size_t at, const char* name) {
  // The opening quote keeps a longer name that ends the same way from matching. The search does
  // not stop at the end of an object, so `at` must lie shortly before the value wanted; from `"x":
  // 120,` atoi() reads 120 and stops at the comma.
  const std::string key = std::string("\"") + name + "\": ";
  const std::size_t found = json.find(key, at);
  if (found == std::string::npos) return std::nullopt;
  return std::atoi(json.c_str() + found + key.size());
}

}  // namespace

WaylandCompositor::WaylandCompositor(WaylandOptions options) : options_(options) {
  start();
}

void WaylandCompositor::start() {
  for (const char* tool : {kSway, "/usr/bin/grim", "/usr/bin/wtype", "/usr/bin/swaymsg"}) {
    if (::access(tool, X_OK) != 0) {
      // Set only for what the machine lacks, a tool or the user nobody; later failures leave just
      // a reason in whyNot_.
      cannotRunHere_ = true;
      whyNot_ = std::string(tool) + " is not installed (Debian packages sway, grim, wtype)";
      return;
    }
  }
  // wlroots compositors refuse to run as root: nobody, whom every Debian system has, runs it.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
      cannotRunHere_ = true;
      whyNot_ = "the compositor refuses to run as root, and there is no user nobody to run it";
      return;
    }
    // Sway, the keyboard and every client run as this user. It stays empty when the test is not
    // root, and they then run as the test's own user.
    user_ = ChildUser{nobody->pw_uid, nobody->pw_gid};
  }
  char directory[] = "/tmp/numerandia-wayland-XXXXXX";
  if (::mkdtemp(directory) == nullptr) {
    whyNot_ = std::string("no runtime folder: ") + std::strerror(errno);
    return;
  }
  // Kept before the next step can fail, so that the destructor removes the folder in any case.
  directory_ = directory;
  // mkdtemp() opens the folder to its owner alone, so sway could not make its sockets there while
  // it belonged to root.
  if (user_ && ::chown(directory, user_->uid, user_->gid) != 0) {
    whyNot_ = std::string("the runtime folder cannot be given to nobody: ") + std::strerror(errno);
    return;
  }
  // A headless output of the size asked for, no X server, no borders; the program's window
  // floats, keeping the size it asks for, as on a desktop.
  const std::string config = directory_ + "/config";
  if (!writeFile(config, "output HEADLESS-1 mode " + std::to_string(options_.width) + "x" +
                             std::to_string(options_.height) +
                             "\n"
                             "xwayland disable\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "for_window [app_id=\"numerandia\"] floating enable\n"
                             "exec touch " +
                             directory_ + "/" + kReadyFile + "\n")) {
    whyNot_ = "the compositor's configuration cannot be written";
    return;
  }
  try {
    // The environment is exactly this list: no monitor or input device is needed, and pixman draws
    // in software. A failed exec does not throw; the child ends with status 127, and
    // waitUntilReady() sees it end.
    pid_ = spawnTiedToThisProcess(
        {kSway, "-c", config},
        {"XDG_RUNTIME_DIR=" + directory_, "HOME=" + directory_, "PATH=/usr/bin:/bin",
         "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
        {.outputPath = directory_ + "/sway.log", .newSession = true, .user = user_});
  } catch (const std::runtime_error& error) {
    whyNot_ = std::string("sway did not start: ") + error.what();
    return;
  }
  if (!waitUntilReady()) return;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    const std::string name = entry.path().filename().string();
    // Beside a socket such as wayland-1 lies its lock file wayland-1.lock, which the test for a
    // dot leaves out. The display is kept as a bare name, which clients look up in
    // XDG_RUNTIME_DIR, and the IPC socket as a full path.
    if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) display_ = name;
    if (name.rfind("sway-ipc.", 0) == 0) ipcSocket_ = entry.path().string();
  }
  if (display_.empty() || ipcSocket_.empty()) {
    whyNot_ = "sway made no Wayland or IPC socket in " + directory_;
    return;
  }
  std::vector<std::string> environment = clientEnvironment();
  // Added by hand because spawnTiedToThisProcess() passes on nothing of its own; clients started
  // by run() get PATH from SpawnedProcess.
  environment.push_back("PATH=/usr/bin:/bin");
  try {
    // The virtual keyboard lasts as long as the wtype that made it, so one that sleeps for a day
    // gives the headless seat a keyboard until the destructor stops it.
    keyboardPid_ = spawnTiedToThisProcess({"/usr/bin/wtype", "-s", kKeyboardStays}, environment,
                                          {.newSession = true, .user = user_});
  } catch (const std::runtime_error& error) {
    whyNot_ = std::string("wtype did not start: ") + error.what();
  }
}

bool WaylandCompositor::waitUntilReady() {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // The watch is set before the first look for the file, so a file made between a look and the
  // poll() still wakes it.
  if (watch < 0 || ::inotify_add_watch(watch, directory_.c_str(), IN_CREATE | IN_ATTRIB) < 0) {
    if (watch >= 0) ::close(watch);
    whyNot_ = "the runtime folder cannot be watched";
    return false;
  }
  const std::string ready = directory_ + "/" + kReadyFile;
  const auto deadline = Clock::now() + kStartTimeout;
  bool up = false;
  for (;;) {
    if (::access(ready.c_str(), F_OK) == 0) {
      up = true;
      break;
    }
    if (ended(pid_)) {
      // The process is reaped, so the destructor must not signal an id that may since have been
      // given to another.
      pid_ = -1;
      whyNot_ = "sway ended at its start:" + tail(readFile(directory_ + "/sway.log"));
      break;
    }
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) {
      whyNot_ = "sway did not come up within " + std::to_string(kStartTimeout.count() / 1000) +
                " s:" + tail(readFile(directory_ + "/sway.log"));
      break;
    }
    // The folder's changes wake the wait; a start that ends badly is seen within 100 ms.
    pollfd changed{watch, POLLIN, 0};
    if (::poll(&changed, 1, static_cast<int>(std::min<long long>(left, 100))) > 0) {
      // The events are thrown away, since the loop looks at the folder itself. Left unread, they
      // would make each later poll() return at once.
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  ::close(watch);
  return up;
}

WaylandCompositor::~WaylandCompositor() {
  // The keyboard goes while its compositor is still there, and the folder goes last, when sway no
  // longer uses it.
  stopProcess(keyboardPid_);
  stopProcess(pid_);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::vector<std::string> WaylandCompositor::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + directory_, "WAYLAND_DISPLAY=" + display_, "SWAYSOCK=" + ipcSocket_,
          "HOME=" + directory_};
}

std::string WaylandCompositor::reachableCopy(const std::string& path) const {
  // The user nobody may have no way into the folder where `path` lies, but owns this one. The copy
  // keeps the file name, so a second file of the same name replaces the first; an empty string
  // means that the copy failed.
  const std::filesystem::path copy =
      std::filesystem::path(directory_) / std::filesystem::path(path).filename();
  std::error_code failed;
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) return "";
  return copy.string();
}

std::optional<std::string> WaylandCompositor::run(std::vector<std::string> command,
                                                  Millis timeout) const {
  // The counter gives each run a file of its own in the folder.
  const std::string output = directory_ + "/client-" + std::to_string(++clientRuns_) + ".out";
  std::optional<ExitStatus> exit;
  {
    // The inner block destroys the client before its output is read, so one that overran its
    // timeout is killed first and no longer writes.
    SpawnedProcess client({.arguments = std::move(command),
                           .environment = clientEnvironment(),
                           .outputPath = output,
                           .user = user_});
    exit = client.waitForExit(timeout);
  }
  std::string said = readFile(output);
  std::remove(output.c_str());
  // A timeout, a death by signal and a status other than 0 all count as failure, and what was
  // printed is dropped.
  if (!exit || !exit->exited || exit->code != 0) return std::nullopt;
  return said;
}

std::vector<std::uint32_t> WaylandCompositor::screen() const {
  const std::string path = directory_ + "/screen.ppm";
  if (!run({"/usr/bin/grim", "-t", "ppm", path})) return {};
  const std::string image = readFile(path);
  std::remove(path.c_str());
  // P6, the width, the height and the largest value, each after white space, then the bytes.
  int width = 0, height = 0, largest = 0, headerLength = 0;
  // %n is not counted among the three values read. A picture of another size than the output asked
  // for is refused, so callers can index the pixels by options_.
  if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &largest, &headerLength) != 3 ||
      width != options_.width || height != options_.height || largest != 255) {
    return {};
  }
  // One white space character parts the header from the bytes: "P6\n1280 720\n255" is 15 long, so
  // the pixels start at 16.
  const std::size_t start = static_cast<std::size_t>(headerLength) + 1;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (image.size() < start + 3 * count) return {};
  std::vector<std::uint32_t> pixels(count);
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data() + start);
  for (std::size_t i = 0; i < count; ++i) {
    // Red ends up highest: the bytes 255, 128, 0 become 0xFF8000.
    pixels[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 |
                std::uint32_t{bytes[3 * i + 2]};
  }
  return pixels;
}

std::optional<CompositorWindow> WaylandCompositor::window(std::string_view title) const {
  const auto tree = run({"/usr/bin/swaymsg", "-r", "-t", "get_tree"});
  if (!tree) return std::nullopt;
  // sway writes each container's "rect" before its "name", and "fullscreen_mode" after it.
  const std::string name = "\"name\": \"" + std::string(title) + "\"";
  const std::size_t named = tree->find(name);
  if (named == std::string::npos) return std::nullopt;
  // Searching backwards finds the nearest "rect", the window's own; a search from the start would
  // meet that of an enclosing container first.
  const std::size_t rect = tree->rfind("\"rect\": ", named);
  if (rect == std::string::npos) return std::nullopt;
  const auto left = jsonInteger(*tree, rect, "x");
  const auto top = jsonInteger(*tree, rect, "y");
  const auto width = jsonInteger(*tree, rect, "width");
  const auto height = jsonInteger(*tree, rect, "height");
  const auto fullscreen = jsonInteger(*tree, named, "fullscreen_mode");
  if (!left || !top || !width || !height || !fullscreen) return std::nullopt;
  // Any mode other than 0 counts as fullscreen.
  return CompositorWindow{*left, *top, *width, *height, *fullscreen != 0};
}

bool WaylandCompositor::close(std::string_view title) const {
  // Sway's kill asks the window to close, so true means that swaymsg succeeded, not that the
  // program has ended. Sway reads the title here as a regular expression, while window() compares
  // it literally.
  return run({"/usr/bin/swaymsg", "[title=\"" + std::string(title) + "\"]", "kill"}).has_value();
}

}  // namespace support
