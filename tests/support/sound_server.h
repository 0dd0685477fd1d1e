// A sound server of the test's own, as a desktop runs one: Debian's PulseAudio, or PipeWire with
// its PulseAudio service, WirePlumber and a session bus. It runs in a private runtime folder
// with a null sink ("numerandia", 48,000 Hz mono) as the default output, and a recorder on the
// sink's monitor hears exactly what the sink plays, with the steady time it played it. The
// server and its clients see only what the test gives them: that folder for their runtime, home
// and XDG folders, a session bus that starts no services, no display and none of the machine's
// sound devices.
//
//   support::SoundServer server(support::SoundServerKind::pulseAudio);
//   if (!server.running()) GTEST_SKIP() << server.failure();
//   support::SinkRecorder recorder(server);
//   ASSERT_TRUE(recorder.waitUntilReceiving());
//   ... a program started with server.clientEnvironment() plays ...
//
// Every process it starts is ended with its process group when it is destroyed, and with the
// test if the test dies first. The server and the
// recorder run in real time where the system lets them (as root), as a desktop's real-time
// service runs a sound server's threads: a machine busy with other tests then keeps neither
// from its 10 ms deadlines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/sample_runs.h"

namespace support {

enum class SoundServerKind { pulseAudio, pipeWire };

std::string nameOf(SoundServerKind kind);

class SoundServer {
 public:
  static constexpr const char* kSinkName = "numerandia";

  // Makes the folder and starts the server in it; see running() and failure().
  explicit SoundServer(SoundServerKind kind);
  // Ends every process it started and removes the folder.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  SoundServerKind kind() const { return kind_; }
  bool running() const { return running_; }
  // Why it is not running.
  const std::string& failure() const { return failure_; }
  // What a client needs in its environment to find this server and no other, and nothing of
  // the machine's desktop: the server's own runtime, home and XDG folders and session bus.
  std::vector<std::string> clientEnvironment() const;
  // The variables that would lead a client elsewhere (another server, a display, another of
  // SDL's drivers): a client of this server has none of them.
  static const std::vector<std::string>& variablesLeadingElsewhere();
  // The processes that make up the server now.
  std::vector<pid_t> pids() const;

  // Starts the server again after kill(); false (with failure()) when it does not come up.
  bool start();
  // Ends every process of the server at once (SIGKILL), as a crash would.
  void kill();
  // Stops every process of the server (SIGSTOP) and lets them go on again (SIGCONT).
  void pause();
  void resume();

 private:
  bool startPulseAudio();
  bool startPipeWire();
  bool waitForServer();
  bool fail(std::string why);
  std::vector<std::string> serverEnvironment() const;
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  SoundServerKind kind_;
  std::string folder_;
  bool running_ = false;
  std::string failure_;
  std::unique_ptr<ChildProcess> bus_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;  // the server proper
};

// Points this process's own clients (SDL, libpulse) at `server` for its lifetime: the server's
// client environment set, the variables leading elsewhere unset, and every one of them as it
// was once it ends. libdbus reads the session bus's address once in a process, so SDL in a
// later test of the same process finds no session bus at all, which answers as quickly as one
// with no services.
class ClientEnvironmentHere {
 public:
  explicit ClientEnvironmentHere(const SoundServer& server);
  ~ClientEnvironmentHere();
  ClientEnvironmentHere(const ClientEnvironmentHere&) = delete;
  ClientEnvironmentHere& operator=(const ClientEnvironmentHere&) = delete;

 private:
  void save(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What the sink plays, as parec hears it on the sink's monitor, read on a thread of its own.
class SinkRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kSampleRate = 48'000;

  explicit SinkRecorder(const SoundServer& server);
  ~SinkRecorder();
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  // Waits until the recorder gets samples: an idle null sink plays nothing until someone
  // listens, and then works in long blocks until the listener has its first samples.
  bool waitUntilReceiving(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Waits until `done` holds for the samples heard so far (tested as each block comes).
  bool waitUntil(const std::function<bool(const std::vector<std::int16_t>&)>& done,
                 std::chrono::milliseconds timeout);
  // Waits until a sample other than 0 is heard at or after sample `from`; its index.
  std::optional<std::size_t> waitForSound(std::size_t from, std::chrono::milliseconds timeout);
  // Waits until `count` more samples have been heard: the sink's own clock going on.
  bool waitForSamples(std::size_t count, std::chrono::milliseconds timeout);
  // Waits until the sink has played past `when`, by the samples heard: its own clock.
  bool waitUntilPlayedPast(Clock::time_point when, std::chrono::milliseconds timeout);
  // Waits until `count` tones heard from sample `from` on are over (silence has followed the
  // last), and returns every tone heard from there.
  std::vector<SampleRun> waitForTones(std::size_t count, std::size_t from,
                                      std::chrono::milliseconds timeout);

  std::vector<std::int16_t> samples() const;
  std::size_t sampleCount() const;
  // The steady time at which sample `index` was played, bounded by when each block arrived.
  Clock::time_point timeOfSample(std::size_t index) const;
  // Whether the recorder still hears the sink (it ends with the server).
  bool listening() const;

 private:
  void readSamples();
  Clock::time_point timeOfSampleLocked(std::size_t index) const;

  ChildProcess parec_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::int16_t> samples_;
  // The least of (arrival - samples before it end / rate) over every block: when sample 0 was
  // played, at the latest.
  Clock::time_point firstSampleAt_ = Clock::time_point::max();
  bool ended_ = false;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace support
