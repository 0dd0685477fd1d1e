#include "platform/exit_deadline.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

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

// A process that used less than this share of a core over the last look is waiting, not
// working: a wait costs next to nothing, while any work on a busy machine gets far more.
constexpr int kWorkingShareDivisor = 100;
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
    const nanoseconds usedBefore = processCpuTime();
    next += look;
    if (calledOff_.wait_until(lock, next, [this] { return over_; })) return;
    const bool working = processCpuTime() - usedBefore >= look / kWorkingShareDivisor;
    if (!working || next >= end) break;
  }
  // Whatever the other threads hold, a write and _exit need nothing of theirs.
  const ssize_t written = ::write(STDERR_FILENO, message_.data(), message_.size());
  static_cast<void>(written);
  std::_Exit(status_);
}

}  // namespace platform
