/*
 * Works out the protocol's socket path from the environment, connects to it to learn the process
 * behind it, and turns that process's name into a service. The service in turn decides how much
 * silence an output puts before its first sample. The probe wraps these steps with a memory of the
 * last socket seen, so a repeated question costs a stat instead of a connection. Every failure on
 * the way ends as an empty optional or as unknown.
 */
#include "platform/audio/pulse_service.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kUnixPrefix = "unix:";

// Blanks are refused because they separate the entries of a list of servers, which names no single
// socket.
bool isLocalSocketPath(std::string_view path) {
  return !path.empty() && path.front() == '/' &&
         path.find_first_of(" \t") == std::string_view::npos;
}

std::optional<std::string> folderOf(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::string(value);
}

// The process at the other end of a connection to `path`, as the kernel saw it connect; none
// when nothing accepts or the process is not visible from here.
std::optional<pid_t> listenerOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, a path of 107
  // characters passes and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return std::nullopt;
  std::optional<pid_t> pid;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
      credentials.pid > 0) {
    pid = credentials.pid;
  }
  ::close(socket);
  return pid;
}

// The status of the socket at the path the protocol's library connects to; none when there
// is no such path or no socket there.
std::optional<struct stat> socketStatusOf(const EnvironmentLookup& environment, std::string& path) {
  const auto found = pulseSocketPath(environment);
  struct stat status {};
  if (!found || ::stat(found->c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return std::nullopt;
  }
  path = *found;
  return status;
}

// A process that has ended meanwhile leaves the file unopened and the name empty, which matches no
// service. The kernel cuts these names at 15 characters; "pipewire-pulse" has 14 and arrives
// whole.
std::string commandNameOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

}  // namespace

std::optional<std::string> pulseSocketPath(const EnvironmentLookup& environment) {
  if (const char* server = environment("PULSE_SERVER"); server != nullptr && *server != '\0') {
    std::string_view named(server);
    // "unix:/run/user/1000/pulse/native" becomes "/run/user/1000/pulse/native", while "tcp:host"
    // keeps its prefix, does not start with a slash and gives none.
    if (named.starts_with(kUnixPrefix)) named.remove_prefix(kUnixPrefix.size());
    if (!isLocalSocketPath(named)) return std::nullopt;
    return std::string(named);
  }
  // This folder holds the socket directly, whereas the general runtime folder below has it in a
  // "pulse" subfolder.
  if (const auto folder = folderOf(environment, "PULSE_RUNTIME_PATH")) return *folder + "/native";
  if (const auto folder = folderOf(environment, "XDG_RUNTIME_DIR")) {
    return *folder + "/pulse/native";
  }
  return std::nullopt;
}

PulseService pulseServiceAt(const std::string& path) {
  const auto pid = listenerOf(path);
  if (!pid) return PulseService::unknown;
  // PipeWire's service runs as "pipewire-pulse", or inside the "pipewire" daemon itself.
  const std::string name = commandNameOf(*pid);
  if (name.starts_with("pipewire")) return PulseService::pipeWire;
  if (name == "pulseaudio") return PulseService::pulseAudio;
  return PulseService::unknown;
}

std::size_t leadInSamplesFor(PulseService service) {
  // At 48,000 samples a second the lead-in is 480 samples; unknown gets it as well.
  return service == PulseService::pipeWire ? 0 : kServerLeadInSamples;
}

bool pulseSocketPresent(const EnvironmentLookup& environment) {
  std::string path;
  return socketStatusOf(environment, path).has_value();
}

PulseService PulseServiceProbe::current(const EnvironmentLookup& environment) {
  std::string path;
  const auto status = socketStatusOf(environment, path);
  if (!status) {
    // Forgetting the path makes the next socket count as new, even one with the same device and
    // inode numbers.
    path_.clear();
    return PulseService::unknown;
  }
  // A server that replaces its socket keeps the path, so the file's identity is compared as well.
  // An unknown answer is remembered like the others.
  if (path != path_ || status->st_dev != device_ || status->st_ino != inode_) {
    path_ = path;
    device_ = status->st_dev;
    inode_ = status->st_ino;
    service_ = pulseServiceAt(path_);
  }
  return service_;
}

}  // namespace platform
