// Other programs started by tests and benchmarks (sound servers, their command-line clients),
// each with an environment of its own and in a process group of its own, ended with everything
// in that group. A child dies with the thread that started it, even of a crash, so that a test
// that dies leaves no server behind: start children from a thread that lives as long as they do
// (the test's own).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace support {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] looked up on PATH) with exactly `environment` ("NAME=value"). Its
  // standard input is /dev/null; its standard output goes to a pipe readable at outputFd()
  // when `pipeOutput`, else with its standard error to `logPath` (appended; /dev/null if
  // empty). running() is false when it could not be started.
  // With `realTime`, it runs under the round-robin real-time policy where the system lets it
  // (as root), and normally where not.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& logPath, bool pipeOutput = false, bool realTime = false);
  // Ends it and its process group (SIGKILL) if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // With `realTime`: puts every thread of it that runs under a normal policy now under the
  // real-time one too. A server that sets its own threads' priorities may have taken its main
  // thread out of real time, and that thread may pass the stream between a client and the
  // real-time thread of its sink.
  void keepThreadsInRealTime();

  pid_t pid() const { return pid_; }
  // The program's name, as given.
  const std::string& name() const { return name_; }
  int outputFd() const { return outputFd_; }
  // True until it has been seen to end; what it left in its group is ended with it.
  bool running();
  // To every process of its group (itself and what it started there) while it runs.
  void signal(int signalNumber);
  // Waits for it to end; false after `timeout`.
  bool waitForExit(std::chrono::milliseconds timeout);
  // SIGTERM to its group, then SIGKILL if it has not ended within `grace`; reaped either way.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
  // Its exit status (as waitpid gives it) once ended.
  std::optional<int> status() const { return status_; }
  // How it ended ("exit status 1", "signal 9"), once it has.
  std::string describeEnd() const;

 private:
  std::string name_;
  pid_t pid_ = -1;
  int outputFd_ = -1;
  bool realTime_ = false;
  std::optional<int> status_;
};

// Runs `argv` to its end (killed after `timeout`) and returns its exit status (0 for success)
// and its standard output; nothing when it could not run or timed out.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};
std::optional<CommandResult> runCommand(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        std::chrono::milliseconds timeout);

// Whether a program of that name is on PATH.
bool onPath(const std::string& name);

}  // namespace support
