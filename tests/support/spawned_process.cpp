#include "support/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const SpawnOptions& options) {
  std::vector<std::string> arguments = options.arguments;
  std::vector<std::string> environment = options.environment;
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* value = std::getenv(passed))
      environment.push_back(std::string(passed) + "=" + value);
  }
  const std::string output = options.outputPath.empty() ? "/dev/null" : options.outputPath;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  const int failed = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
  }
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

SpawnedProcess::~SpawnedProcess() {
  if (running()) {
    ::kill(-pid_, SIGKILL);
    waitForExit();
  }
  if (groupAlive()) ::kill(-pid_, SIGKILL);
  if (pidFd_ >= 0) ::close(pidFd_);
}

void SpawnedProcess::sendSignal(int signalNumber) {
  if (!exit_) ::kill(pid_, signalNumber);
}

bool SpawnedProcess::running() {
  if (exit_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  exit_ = ExitStatus::fromWait(status);
  return false;
}

std::optional<ExitStatus> SpawnedProcess::waitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    if (pidFd_ >= 0) {
      pollfd ready{pidFd_, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    } else {
      ::usleep(10'000);  // no process descriptors here: look again shortly
    }
  }
  return exit_;
}

bool SpawnedProcess::groupAlive() const {
  return ::kill(-pid_, 0) == 0 || errno == EPERM;
}

}  // namespace support
