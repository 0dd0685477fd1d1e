/*
 * Forks a child that dies with this process, gives it clean signals, streams and a group of its
 * own, and execs the program asked for. SpawnedProcess keeps one such child: running() reaps it
 * and stores its status in exit_, and waitForExit() and the destructor learn of the end through
 * running(). Once exit_ is set, sendSignal() does nothing, since the id may by then be another
 * process's.
 */
#include "support/spawned_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// The pointers borrow the strings' own storage, so `strings` must stay alive and unchanged until
// the exec. The null pointer at the end is how execve() finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> withPassedVariables(std::vector<std::string> environment) {
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* value = std::getenv(passed)) {
      environment.push_back(std::string(passed) + "=" + value);
    }
  }
  return environment;
}

}  // namespace

pid_t spawnTiedToThisProcess(std::vector<std::string> arguments,
                             std::vector<std::string> environment, const ChildEnds& ends) {
  // Everything the child needs is made before the fork: between fork and exec it may only
  // make system calls.
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  const std::string output = ends.outputPath.empty() ? "/dev/null" : ends.outputPath;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid > 0) return pid;
  // A test that dies, even of a crash, takes what it started with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before the prctl() above, its death signal will never come; the child then
  // already has another parent, which this shows.
  if (::getppid() != parent) ::_exit(127);
  if (ends.newSession) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across an exec, as the signal mask does, so both are reset. The
  // calls for SIGKILL and SIGSTOP fail, which does not matter.
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &defaults, nullptr);
  const int input = ::open("/dev/null", O_RDONLY);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || out < 0) ::_exit(127);
  ::dup2(input, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  if (ends.extraDescriptor >= 0) ::dup2(ends.extraDescriptor, ends.extraTarget);
  for (const int fd : {input, out, ends.extraDescriptor}) {
    if (fd > STDERR_FILENO && fd != ends.extraTarget) ::close(fd);
  }
  // The groups go first and the user last: without root's user id the process could no longer
  // change its groups. The output file is already open, so it was opened with the parent's rights.
  if (ends.user) {
    const gid_t gid = ends.user->gid;
    const uid_t uid = ends.user->uid;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      ::_exit(127);
    }
    // A change of user clears the parent's death signal.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

SpawnedProcess::SpawnedProcess(const SpawnOptions& options) {
  pid_ = spawnTiedToThisProcess(
      options.arguments, withPassedVariables(options.environment),
      {.outputPath = options.outputPath, .newSession = true, .user = options.user});
  // The child is not reaped yet, so the id still names it even if it has ended. Where the kernel
  // lacks the call this is -1, and waitForExit() sleeps between looks instead.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

SpawnedProcess::~SpawnedProcess() {
  if (running()) {
    ::kill(-pid_, SIGKILL);
    waitForExit();
  }
  // The program may have ended while something it started lives on in its group.
  if (groupAlive()) ::kill(-pid_, SIGKILL);
  if (pidFd_ >= 0) ::close(pidFd_);
}

void SpawnedProcess::sendSignal(int signalNumber) {
  if (!exit_) ::kill(pid_, signalNumber);
}

bool SpawnedProcess::running() {
  if (exit_) return false;
  int status = 0;
  // waitpid() gives 0 while the child runs, and gives its status just once, so exit_ has to keep
  // it.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  exit_ = ExitStatus::fromWait(status);
  return false;
}

std::optional<ExitStatus> SpawnedProcess::waitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    // The descriptor becomes readable when the process ends. The cap of 60 s keeps the wait within
    // an int; the loop goes round for longer timeouts.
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
  // Signal 0 sends nothing and only tests whether the group exists; EPERM means that it does,
  // under another user.
  return ::kill(-pid_, 0) == 0 || errno == EPERM;
}

}  // namespace support
