#include "support/sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace support {

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A server comes up in well under a second; a busy machine may take many times that.
constexpr Millis kStartTimeout{20000};
// Between two looks at whether a server has come up.
constexpr Millis kStartPoll{20};
constexpr Millis kCommandTimeout{10000};

std::string sinkSpec() {
  return std::string("sink_name=") + SoundServer::kSinkName + " format=s16le rate=48000 channels=1";
}

// Sleeps until `ready` holds, looking again every kStartPoll; false after kStartTimeout.
bool waitUntilReady(const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + kStartTimeout;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kStartPoll);
  }
}

// Whether a server accepts connections on the local socket at `path`.
bool listensAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listening =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return listening;
}

// The first line a process writes to `fd`, without its line end; nothing if it ends or says
// nothing for kStartTimeout.
std::optional<std::string> firstLineFrom(int fd) {
  const auto deadline = Clock::now() + kStartTimeout;
  std::string line;
  for (;;) {
    if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
  }
}

// The session bus's configuration: the session's policy, listening on `socket` alone, and no
// folder of services to start. A desktop's bus starts a service on a client's first call to
// it, portals among them, which without a display of their own keep the caller waiting; on
// this bus a call to a service nobody runs is refused at once.
std::string busConfiguration(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" +
         socket +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// WirePlumber's own device monitors, turned off after its configuration turns them on: the
// graph holds the test's null sink and nothing of the machine's (its sound cards, cameras,
// Bluetooth).
constexpr const char* kNoDeviceMonitors =
    "alsa_monitor.enabled = false\n"
    "v4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n";
constexpr const char* kNoBluetoothMonitor = "bluez_monitor.enabled = false\n";

// The last line a server wrote to its log, which says why it ended; the folder goes with the
// server.
std::string lastLineOf(const std::string& path) {
  std::ifstream file(path);
  std::string line, last = "(its log is empty)";
  while (std::getline(file, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file.flush());
}

}  // namespace

std::string nameOf(SoundServerKind kind) {
  return kind == SoundServerKind::pulseAudio ? "PulseAudio" : "PipeWire";
}

SoundServer::SoundServer(SoundServerKind kind) : kind_(kind) {
  char folder[] = "/tmp/numerandia-sound-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    fail("no folder for the server");
    return;
  }
  folder_ = folder;
  start();
}

SoundServer::~SoundServer() {
  for (auto& process : processes_) process->stop();
  processes_.clear();
  if (bus_) bus_->stop();
  bus_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool SoundServer::fail(std::string why) {
  failure_ = nameOf(kind_) + ": " + why + " (logs in " + folder_ + ")";
  running_ = false;
  return false;
}

// The folders a desktop session gives, all inside the server's; the session bus is there only
// for PipeWire, and a PulseAudio client that looks for one finds none.
std::vector<std::string> SoundServer::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + folder_,
          "HOME=" + folder_,
          "XDG_CONFIG_HOME=" + path("config"),
          "XDG_DATA_HOME=" + path("data"),
          "XDG_STATE_HOME=" + path("state"),
          "XDG_CACHE_HOME=" + path("cache"),
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + path("bus")};
}

const std::vector<std::string>& SoundServer::variablesLeadingElsewhere() {
  static const std::vector<std::string> names = {
      "DISPLAY",         "WAYLAND_DISPLAY",    "PULSE_SERVER",         "PULSE_SINK",
      "PULSE_COOKIE",    "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH",   "PULSE_STATE_PATH",
      "PIPEWIRE_REMOTE", "PIPEWIRE_CORE",      "PIPEWIRE_RUNTIME_DIR", "SDL_AUDIODRIVER",
      "AUDIODEV"};
  return names;
}

std::vector<std::string> SoundServer::serverEnvironment() const {
  std::vector<std::string> environment = clientEnvironment();
  if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
  environment.push_back("LANG=C.UTF-8");
  return environment;
}

std::vector<pid_t> SoundServer::pids() const {
  std::vector<pid_t> pids;
  for (const auto& process : processes_) {
    if (process->running()) pids.push_back(process->pid());
  }
  return pids;
}

bool SoundServer::start() {
  processes_.clear();
  running_ = kind_ == SoundServerKind::pulseAudio ? startPulseAudio() : startPipeWire();
  if (running_) failure_.clear();
  return running_;
}

void SoundServer::kill() {
  for (auto& process : processes_) process->signal(SIGKILL);
  for (auto& process : processes_) process->waitForExit(Millis(5000));
  processes_.clear();
  running_ = false;
}

void SoundServer::pause() {
  for (auto& process : processes_) process->signal(SIGSTOP);
}

void SoundServer::resume() {
  for (auto& process : processes_) process->signal(SIGCONT);
}

// Only the modules named here: the native protocol on the folder's socket and the null sink,
// nothing that suspends an idle sink. Run by root (as in CI) it needs --system=false, and its
// threads run in real time: its sink's, as a desktop's real-time service runs it, and its main
// thread too, which a desktop leaves niced (see below).
bool SoundServer::startPulseAudio() {
  if (!onPath("pulseaudio") || !onPath("pactl"))
    return fail("pulseaudio or pactl is not installed");
  processes_.push_back(std::make_unique<ChildProcess>(
      std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--system=false",
                               "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                               "-L", "module-native-protocol-unix", "-L",
                               "module-null-sink " + sinkSpec()},
      serverEnvironment(), path("pulseaudio.log"), false, true));
  if (!processes_.back()->running()) return fail("pulseaudio did not start");
  if (!waitForServer()) return false;
  // The server puts its main thread back under the normal policy (niced) and keeps real time
  // for its sink's thread only. The main thread carries the sink's requests to the client and
  // every block of the stream back to the sink, and for the short buffer a game asks for
  // (10.7 ms) the sink plays 2.7 ms blocks: beside busy cores that thread's turn came late by up
  // to 8 ms, and now and then late enough that the sink played a block of silence in a tone.
  processes_.back()->keepThreadsInRealTime();
  return true;
}

// PipeWire as a desktop session runs it: a session bus, the PipeWire daemon, WirePlumber as
// its session manager and its PulseAudio service, and the null sink made through that service.
bool SoundServer::startPipeWire() {
  for (const char* program :
       {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl"}) {
    if (!onPath(program)) return fail(std::string(program) + " is not installed");
  }
  if (!bus_ || !bus_->running()) {
    if (!writeFile(path("bus.conf"), busConfiguration(path("bus"))) ||
        !writeFile(path("config/wireplumber/main.lua.d/51-numerandia.lua"), kNoDeviceMonitors) ||
        !writeFile(path("config/wireplumber/bluetooth.lua.d/51-numerandia.lua"),
                   kNoBluetoothMonitor)) {
      return fail("its configuration could not be written");
    }
    // The bus prints its address once it listens.
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + path("bus.conf"), "--nofork",
                                 "--nopidfile", "--print-address=1"},
        serverEnvironment(), path("dbus.log"), true);
    if (!bus_->running() || !firstLineFrom(bus_->outputFd())) {
      return fail("the session bus did not come up");
    }
  }
  const auto run = [&](const char* program) {
    processes_.push_back(
        std::make_unique<ChildProcess>(std::vector<std::string>{program}, serverEnvironment(),
                                       path(std::string(program) + ".log"), false, true));
  };
  run("pipewire");
  // Started again, it finds the socket of the server before it in the folder: what counts is
  // that a server listens there.
  if (!waitUntilReady([&] { return listensAt(path("pipewire-0")); })) {
    return fail("pipewire did not come up");
  }
  run("wireplumber");
  // PipeWire's PulseAudio service makes its folder only where it finds none, and gives up if
  // another makes it meanwhile: pactl, asking whether the service is up yet, does.
  std::error_code error;
  std::filesystem::create_directory(path("pulse"), error);
  std::filesystem::permissions(path("pulse"), std::filesystem::perms::owner_all, error);
  run("pipewire-pulse");
  if (!waitForServer()) return false;
  const auto sink = runCommand({"pactl", "load-module", "module-null-sink", sinkSpec()},
                               serverEnvironment(), kCommandTimeout);
  if (!sink || sink->exitCode != 0) return fail("the null sink could not be made");
  // The sink appears in the graph a moment after the module is loaded.
  const bool isDefault = waitUntilReady([&] {
    const auto setDefault =
        runCommand({"pactl", "set-default-sink", kSinkName}, serverEnvironment(), kCommandTimeout);
    const auto current =
        runCommand({"pactl", "get-default-sink"}, serverEnvironment(), kCommandTimeout);
    return setDefault && setDefault->exitCode == 0 && current &&
           current->output.find(kSinkName) == 0;
  });
  if (!isDefault) return fail("the null sink is not the default");
  return true;
}

// Up once the server answers and names the null sink as its default output.
bool SoundServer::waitForServer() {
  const bool ready = waitUntilReady([&] {
    for (const auto& process : processes_) {
      if (!process->running()) return true;  // no use waiting
    }
    const auto info = runCommand({"pactl", "info"}, serverEnvironment(), kCommandTimeout);
    return info && info->exitCode == 0 &&
           (kind_ == SoundServerKind::pipeWire ||
            info->output.find(std::string("Default Sink: ") + kSinkName) != std::string::npos);
  });
  for (const auto& process : processes_) {
    if (!process->running()) {
      return fail(process->name() + " ended while starting (" + process->describeEnd() +
                  "): " + lastLineOf(path(process->name() + ".log")));
    }
  }
  if (!ready) return fail("the server did not answer");
  return true;
}

// --- ClientEnvironmentHere ---

ClientEnvironmentHere::ClientEnvironmentHere(const SoundServer& server) {
  for (const std::string& name : SoundServer::variablesLeadingElsewhere()) {
    save(name);
    ::unsetenv(name.c_str());
  }
  for (const std::string& setting : server.clientEnvironment()) {
    const auto equals = setting.find('=');
    const std::string name = setting.substr(0, equals);
    save(name);
    ::setenv(name.c_str(), setting.c_str() + equals + 1, 1);
  }
}

ClientEnvironmentHere::~ClientEnvironmentHere() {
  // Newest first: a name saved twice ends as it was before the first.
  for (auto each = saved_.rbegin(); each != saved_.rend(); ++each) {
    const auto& [name, value] = *each;
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ClientEnvironmentHere::save(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

// --- SinkRecorder ---

SinkRecorder::SinkRecorder(const SoundServer& server)
    : parec_(
          {"parec", std::string("--device=") + SoundServer::kSinkName + ".monitor",
           "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=10", "--raw"},
          [&] {
            std::vector<std::string> environment = server.clientEnvironment();
            if (const char* path = std::getenv("PATH")) {
              environment.push_back(std::string("PATH=") + path);
            }
            return environment;
          }(),
          "", true, true) {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0 || parec_.outputFd() < 0) {
    ended_ = true;
    return;
  }
  reader_ = std::thread([this] { readSamples(); });
}

SinkRecorder::~SinkRecorder() {
  if (stopPipe_[1] >= 0 && ::write(stopPipe_[1], "x", 1) < 0) {
  }
  if (reader_.joinable()) reader_.join();
  parec_.stop();
  for (const int fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void SinkRecorder::readSamples() {
  std::vector<char> pending;
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{parec_.outputFd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    const ssize_t got = ::read(parec_.outputFd(), buffer, sizeof buffer);
    const Clock::time_point at = Clock::now();
    if (got <= 0) break;
    pending.insert(pending.end(), buffer, buffer + got);
    const std::size_t whole = pending.size() / 2;
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < whole; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, pending.data() + 2 * i, 2);
        samples_.push_back(sample);
      }
      if (!samples_.empty()) {
        const auto playedFor = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(samples_.size() - 1) / kSampleRate));
        firstSampleAt_ = std::min(firstSampleAt_, at - playedFor);
      }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(2 * whole));
    arrived_.notify_all();
  }
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_all();
}

bool SinkRecorder::waitUntil(const std::function<bool(const std::vector<std::int16_t>&)>& done,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return done(samples_) || ended_; }) &&
         done(samples_);
}

bool SinkRecorder::waitUntilReceiving(std::chrono::milliseconds timeout) {
  // A block's worth: the recorder has passed the sink's first long block.
  return waitUntil([](const auto& samples) { return samples.size() >= 4800; }, timeout);
}

std::optional<std::size_t> SinkRecorder::waitForSound(std::size_t from,
                                                      std::chrono::milliseconds timeout) {
  std::optional<std::size_t> found;
  waitUntil(
      [&](const auto& samples) {
        for (std::size_t i = from; i < samples.size(); ++i) {
          if (samples[i] != 0) {
            found = i;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool SinkRecorder::waitForSamples(std::size_t count, std::chrono::milliseconds timeout) {
  const std::size_t target = sampleCount() + count;
  return waitUntil([&](const auto& samples) { return samples.size() >= target; }, timeout);
}

std::vector<SampleRun> SinkRecorder::waitForTones(std::size_t count, std::size_t from,
                                                  std::chrono::milliseconds timeout) {
  waitUntil(
      [&](const std::vector<std::int16_t>& samples) {
        const std::vector<SampleRun> tones = tonesOf(samples, from);
        return tones.size() >= count && samples.size() > tones[count - 1].end;
      },
      timeout);
  return tonesOf(this->samples(), from);
}

std::vector<std::int16_t> SinkRecorder::samples() const {
  const std::lock_guard lock(mutex_);
  return samples_;
}

std::size_t SinkRecorder::sampleCount() const {
  const std::lock_guard lock(mutex_);
  return samples_.size();
}

SinkRecorder::Clock::time_point SinkRecorder::timeOfSample(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return timeOfSampleLocked(index);
}

SinkRecorder::Clock::time_point SinkRecorder::timeOfSampleLocked(std::size_t index) const {
  if (firstSampleAt_ == Clock::time_point::max()) return firstSampleAt_;
  return firstSampleAt_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              static_cast<double>(index) / kSampleRate));
}

bool SinkRecorder::waitUntilPlayedPast(Clock::time_point when, std::chrono::milliseconds timeout) {
  return waitUntil(
      [&](const std::vector<std::int16_t>& samples) {
        const Clock::time_point played = timeOfSampleLocked(samples.size());
        return played != Clock::time_point::max() && played > when;
      },
      timeout);
}

bool SinkRecorder::listening() const {
  const std::lock_guard lock(mutex_);
  return !ended_;
}

}  // namespace support
