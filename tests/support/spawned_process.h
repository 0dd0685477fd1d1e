// A program a test starts on its own, outside any terminal: in a session and process group of
// its own, with the environment the test gives, standard input from /dev/null and its output
// to a file (or nowhere), killed if the test itself dies first. Its end is waited for in
// poll(), on a process descriptor.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace support {

// Another user a child runs as: a compositor that refuses to run as root, and its clients.
struct ChildUser {
  uid_t uid;
  gid_t gid;
};

// What a child's standard streams and extra descriptor are, and whom it runs as.
struct ChildEnds {
  std::string outputPath{};  // standard output and error; empty: /dev/null (input: /dev/null)
  bool newSession = false;   // a session of its own, else only a process group of its own
  int extraDescriptor = -1;  // one more descriptor of ours the child gets, as extraTarget
  int extraTarget = 3;
  std::optional<ChildUser> user{};  // none: this process's own
};

// Starts `arguments[0]` with exactly `environment`, as a child that is killed when this
// process ends, however it ends; returns its process id. Throws std::runtime_error when it
// cannot fork; an exec that fails ends the child with status 127.
pid_t spawnTiedToThisProcess(std::vector<std::string> arguments,
                             std::vector<std::string> environment, const ChildEnds& ends);

struct SpawnOptions {
  std::vector<std::string> arguments;    // the program's path first
  std::vector<std::string> environment;  // "NAME=value", besides the sanitizer options and PATH
  std::string outputPath{};              // standard output and error; empty: /dev/null
  std::optional<ChildUser> user{};       // none: this process's own
};

class SpawnedProcess {
 public:
  // Starts the program; throws std::runtime_error if it cannot be started.
  explicit SpawnedProcess(const SpawnOptions& options);
  // Kills its process group if it is still running, and reaps it.
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  pid_t pid() const { return pid_; }
  void sendSignal(int signalNumber);

  // Waits for it to end; nothing when it is still running after `timeout`.
  std::optional<ExitStatus> waitForExit(Millis timeout = kDefaultTimeout);
  // Whether it has not ended yet (it is reaped if it has).
  bool running();
  // Whether any process of its process group is alive: false once it and everything it
  // started have ended.
  bool groupAlive() const;

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;
  std::optional<ExitStatus> exit_;
};

}  // namespace support
