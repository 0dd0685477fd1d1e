#include "platform/exit_deadline.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/process_signals_blocked.h"

namespace platform {

ExitDeadline::ExitDeadline(std::chrono::milliseconds after, std::string message, int status)
    : message_(std::move(message)), status_(status) {
  const auto deadline = std::chrono::steady_clock::now() + after;
  const ProcessSignalsBlocked blocked;
  watcher_ = std::thread([this, deadline] { watch(deadline); });
}

ExitDeadline::~ExitDeadline() {
  {
    const std::lock_guard lock(mutex_);
    over_ = true;
  }
  calledOff_.notify_one();
  watcher_.join();
}

void ExitDeadline::watch(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (calledOff_.wait_until(lock, deadline, [this] { return over_; })) return;
  // Whatever the other threads hold, a write and _exit need nothing of theirs.
  const ssize_t written = ::write(STDERR_FILENO, message_.data(), message_.size());
  static_cast<void>(written);
  std::_Exit(status_);
}

}  // namespace platform
