// Telling the sound servers apart by the socket the audio library connects to: where that
// socket is, and who listens on it, with stand-in listeners named as the servers are.
#include "platform/audio/pulse_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {
namespace {

// The returned function holds its own copy of the map, so the pointers it hands out last as long
// as that function object does. A name not in the map gives null, which stays distinct from a
// variable set to an empty text.
EnvironmentLookup environmentOf(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// A PULSE_SERVER with a value wins over XDG_RUNTIME_DIR, even when it names no single local
// socket: the answer is then no path, not the default one. An empty PULSE_SERVER counts as unset.
TEST(PulseSocketPath, FollowsTheEnvironmentAsTheClientLibraryDoes) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::optional<std::string> path;
  } const cases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/pulse/native"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"PULSE_RUNTIME_PATH", "/tmp/p"}}, "/tmp/p/native"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"PULSE_SERVER", "unix:/tmp/s"}}, "/tmp/s"},
      {{{"PULSE_SERVER", "/tmp/s"}}, "/tmp/s"},
      {{{"PULSE_SERVER", "tcp:host:4713"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, std::nullopt},
      {{{"PULSE_SERVER", "unix:/tmp/a /tmp/b"}}, std::nullopt},
      {{{"PULSE_SERVER", "host"}}, std::nullopt},
      {{{"PULSE_SERVER", ""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/run/user/1000/pulse/native"},
      {{{"XDG_RUNTIME_DIR", "relative"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& each : cases) {
    std::string described;
    for (const auto& [name, value] : each.environment) described += name + "=" + value + " ";
    EXPECT_EQ(pulseSocketPath(environmentOf(each.environment)), each.path) << described;
  }
}

// A process of its own, named `name` as a server's process is, listening on a local socket at
// `path` until the test ends it.
class StandInListener {
 public:
  StandInListener(const std::string& path, const char* name) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // it goes with the test, however the test ends
      if (::getppid() != test) ::_exit(1);
      ::close(ready[0]);
      ::prctl(PR_SET_NAME, name);
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      const bool listening =
          ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(listener, 16) == 0;
      const char answer = listening ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    listening_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~StandInListener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StandInListener(const StandInListener&) = delete;
  StandInListener& operator=(const StandInListener&) = delete;

  bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

class PulseServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/numerandia-pulse-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    std::filesystem::create_directory(folder_ + "/pulse");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string socketPath() const { return folder_ + "/pulse/native"; }
  // Only the runtime folder is set, so the lookup leads to socketPath() and not to a sound server
  // of the machine running the test.
  EnvironmentLookup environment() const { return environmentOf({{"XDG_RUNTIME_DIR", folder_}}); }

  std::string folder_;
};

TEST_F(PulseServiceTest, TellsTheServersByTheProcessListening) {
  struct Case {
    // Linux keeps 15 bytes of a process name; the longest here, pipewire-pulse, has 14.
    const char* processName;
    PulseService service;
  } const cases[] = {
      {"pipewire-pulse", PulseService::pipeWire},
      {"pipewire", PulseService::pipeWire},
      {"pulseaudio", PulseService::pulseAudio},
      {"someserver", PulseService::unknown},
  };
  for (const Case& each : cases) {
    // Killing a listener leaves its socket file behind, and bind fails on a path that exists.
    std::filesystem::remove(socketPath());
    const StandInListener listener(socketPath(), each.processName);
    ASSERT_TRUE(listener.listening()) << each.processName;
    EXPECT_EQ(pulseServiceAt(socketPath()), each.service) << each.processName;
  }
}

// The probe asks again once a server has made its socket afresh, and tells an empty place or
// a socket left behind by a server that ended as unknown.
TEST_F(PulseServiceTest, TheProbeAsksAgainWhenTheSocketIsNew) {
  PulseServiceProbe probe;
  EXPECT_EQ(probe.current(environment()), PulseService::unknown);
  EXPECT_FALSE(pulseSocketPresent(environment()));
  {
    const StandInListener pipeWire(socketPath(), "pipewire-pulse");
    ASSERT_TRUE(pipeWire.listening());
    EXPECT_TRUE(pulseSocketPresent(environment()));
    EXPECT_EQ(probe.current(environment()), PulseService::pipeWire);
    // Asked again with the same socket in place, the probe has to repeat its answer.
    EXPECT_EQ(probe.current(environment()), PulseService::pipeWire);
  }
  // Clears the file the ended listener left, which gives the empty place checked next and frees
  // the path for the second server.
  std::filesystem::remove(socketPath());
  EXPECT_FALSE(pulseSocketPresent(environment()));
  EXPECT_EQ(probe.current(environment()), PulseService::unknown);
  {
    const StandInListener pulseAudio(socketPath(), "pulseaudio");
    ASSERT_TRUE(pulseAudio.listening());
    // Same probe and same path as before, but a new socket: an answer kept from the first server
    // would show here.
    EXPECT_EQ(probe.current(environment()), PulseService::pulseAudio);
  }
  // The file stays; nothing listens on it any more.
  EXPECT_EQ(pulseServiceAt(socketPath()), PulseService::unknown);
}

}  // namespace
}  // namespace platform
