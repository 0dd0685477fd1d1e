/*
 * Starts programs with fork and execve, follows them to their end and can collect their output.
 * The constructor resolves the program, opens its descriptors and forks; a failed start leaves
 * pid_ at -1, which running() reports as not running. From then on running() alone notices the
 * end, reaps the child and fills status_, and the other methods that signal or wait go through it
 * first. runCommand() drains the child's pipe, then waits for its exit, both under one deadline,
 * and leaves killing a late child to the destructor.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// Low among real-time priorities: above every normal process, below the audio threads that ask
// for real time themselves.
constexpr int kRealTimePriority = 5;

std::optional<std::string> findOnPath(const std::string& name) {
  // A name with a slash is taken as a path, unchecked: if execve then refuses it, the child ends
  // with exit status 127.
  if (name.find('/') != std::string::npos) return name;
  // This is the PATH of the calling process, not the one in the environment meant for the child.
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (directory.empty()) continue;
    const std::string candidate = directory + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve; the closing
// null marks the end of the array for it.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool onPath(const std::string& name) {
  return findOnPath(name).has_value();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, const std::string& logPath,
                           bool pipeOutput, bool realTime)
    : name_(argv.empty() ? std::string() : argv[0]), realTime_(realTime) {
  const auto program = argv.empty() ? std::nullopt : findOnPath(argv[0]);
  if (!program) return;
  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<std::string> args = argv;
  // execve does not search PATH, so it needs the resolved path; name_ keeps the name as given.
  args[0] = *program;
  std::vector<std::string> env = environment;
  std::vector<char*> argPointers = pointersTo(args);
  std::vector<char*> envPointers = pointersTo(env);
  int pipeFds[2] = {-1, -1};
  // Close-on-exec drops these descriptors at execve, while the copies dup2 makes on 0, 1 and 2
  // stay open.
  if (pipeOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies, even of a crash, takes what it started with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    if (realTime) {
      const sched_param priority{.sched_priority = kRealTimePriority};
      ::sched_setscheduler(0, SCHED_RR, &priority);
    }
    // The signal mask survives fork and execve: a SIGTERM blocked in the caller would stay blocked
    // in the child, and stop() would have to wait out its grace.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(input, STDIN_FILENO);
    ::dup2(pipeOutput ? pipeFds[1] : log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execve(argPointers[0], argPointers.data(), envPointers.data());
    ::_exit(127);
  }
  if (input >= 0) ::close(input);
  if (log >= 0) ::close(log);
  // The parent must give up its write end, or read() would never report end of file.
  if (pipeOutput) {
    ::close(pipeFds[1]);
    outputFd_ = pipeFds[0];
    if (pid_ < 0) {
      ::close(outputFd_);
      outputFd_ = -1;
    }
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    ::kill(-pid_, SIGKILL);
    // The wait also reaps the child, so that no zombie remains.
    waitForExit(std::chrono::milliseconds(5000));
  }
  if (outputFd_ >= 0) ::close(outputFd_);
}

void ChildProcess::keepThreadsInRealTime() {
  if (!realTime_ || !running()) return;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const auto thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
    const int policy = ::sched_getscheduler(thread);
    // A negative policy means the thread could not be queried, for instance because it has just
    // ended. The reset-on-fork flag is masked out before comparing, and threads already in real
    // time keep their own priority.
    if (policy < 0 || (policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) continue;
    const sched_param priority{.sched_priority = kRealTimePriority};
    ::sched_setscheduler(thread, SCHED_RR, &priority);
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0 || status_) return false;
  siginfo_t ended{};
  // WNOWAIT leaves an ended child unreaped, and with WNOHANG si_pid stays 0 while it still runs.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      ended.si_pid != pid_) {
    return true;
  }
  // Until it is reaped its number, and so its group's, is nobody else's: what it started in
  // its group goes first.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) status_ = status;
  return !status_;
}

std::string ChildProcess::describeEnd() const {
  // Only running() fills status_, so an end not yet noticed by it or by waitForExit() still reads
  // as running here.
  if (!status_) return "still running";
  if (WIFSIGNALED(*status_)) return "signal " + std::to_string(WTERMSIG(*status_));
  return "exit status " + std::to_string(WEXITSTATUS(*status_));
}

void ChildProcess::signal(int signalNumber) {
  if (running()) ::kill(-pid_, signalNumber);
}

// Sleeps in poll() on a descriptor of the process, which becomes readable when it ends.
bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (!running()) return true;
  // The number cannot have passed to another process, since an ended child stays unreaped until
  // running() collects it. Where the call fails, the loop below checks every 2 ms instead.
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // `left` is cut to whole milliseconds, so a remainder under 1 ms counts as the timeout.
    if (left <= 0) break;
    if (pidFd >= 0) {
      pollfd ended{pidFd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (pidFd >= 0) ::close(pidFd);
  return !running();
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (running()) {
    ::kill(-pid_, SIGTERM);
    ::kill(-pid_, SIGCONT);  // a stopped process cannot act on the SIGTERM
    if (!waitForExit(grace)) {
      ::kill(-pid_, SIGKILL);
      waitForExit(std::chrono::milliseconds(5000));
    }
  }
}

std::optional<CommandResult> runCommand(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        std::chrono::milliseconds timeout) {
  ChildProcess child(argv, environment, "", true);
  if (child.pid() <= 0) return std::nullopt;
  CommandResult result;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd readable{child.outputFd(), POLLIN, 0};
    // Both a timeout and an interrupted poll return to the top, where the deadline decides.
    if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(child.outputFd(), buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // With no time left the wait is 0 ms, which still accepts a child that has already ended.
  if (!child.waitForExit(std::max(left, std::chrono::milliseconds(0)))) return std::nullopt;
  const int status = *child.status();
  // A death by signal maps as in a shell: signal 9 gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace support
