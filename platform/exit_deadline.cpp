#include "platform/exit_deadline.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/process_signals_blocked.h"

namespace platform {

namespace {

using std::chrono::nanoseconds;

// The CPU time all of the process's threads have used so far.
nanoseconds processCpuTime() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + nanoseconds(used.tv_nsec);
}

// The time, since the system started, in which some task was ready to run but had no CPU to
// run on (the kernel's CPU pressure), where the kernel keeps it.
std::optional<std::chrono::microseconds> cpuStallTime() {
  std::FILE* pressure = std::fopen("/proc/pressure/cpu", "re");
  if (pressure == nullptr) return std::nullopt;
  unsigned long long total = 0;
  const int read = std::fscanf(pressure, "some avg10=%*f avg60=%*f avg300=%*f total=%llu", &total);
  std::fclose(pressure);
  if (read != 1) return std::nullopt;
  return std::chrono::microseconds(total);
}

// A process that used less than this share of a core over the last look is waiting, not
// working: a wait costs next to nothing, while any work on a busy machine gets far more.
constexpr int kWorkingShareDivisor = 100;
// Tasks kept from a CPU for this share of the last look make a busy machine: the display's
// own processes (the X server, the window manager, the compositor) may be among them, and
// their slowness is no sign of a display that will never answer.
constexpr int kBusyShareDivisor = 10;

// What the last look saw of the process and of the machine.
struct Progress {
  nanoseconds used = processCpuTime();
  std::optional<std::chrono::microseconds> stalled = cpuStallTime();

  // Whether the time since `before` was spent at work or on a busy machine, not waiting.
  bool busySince(const Progress& before, nanoseconds look) const {
    if (used - before.used >= look / kWorkingShareDivisor) return true;
    return stalled && before.stalled && *stalled - *before.stalled >= look / kBusyShareDivisor;
  }
};
constexpr int kLooksPerDeadline = 4;
constexpr int kMostDeadlines = 10;

}  // namespace

ExitDeadline::ExitDeadline(std::chrono::milliseconds after, std::string message, int status)
    : message_(std::move(message)), status_(status) {
  const auto start = std::chrono::steady_clock::now();
  const ProcessSignalsBlocked blocked;
  watcher_ = std::thread([this, start, after] { watch(start, after); });
}

ExitDeadline::~ExitDeadline() {
  {
    const std::lock_guard lock(mutex_);
    over_ = true;
  }
  calledOff_.notify_one();
  watcher_.join();
}

void ExitDeadline::watch(std::chrono::steady_clock::time_point start,
                         std::chrono::milliseconds after) {
  const auto look = after / kLooksPerDeadline;
  const auto end = start + after * kMostDeadlines;
  auto next = start + after - look;
  std::unique_lock lock(mutex_);
  if (calledOff_.wait_until(lock, next, [this] { return over_; })) return;
  for (;;) {
    const Progress before;
    next += look;
    if (calledOff_.wait_until(lock, next, [this] { return over_; })) return;
    if (!Progress{}.busySince(before, look) || next >= end) break;
  }
  // Whatever the other threads hold, a write and _exit need nothing of theirs.
  const ssize_t written = ::write(STDERR_FILENO, message_.data(), message_.size());
  static_cast<void>(written);
  std::_Exit(status_);
}

}  // namespace platform
