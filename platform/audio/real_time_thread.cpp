/*
 * Requests round-robin real-time scheduling for the calling thread, and tells whether the
 * process's rights allow it.
 */
#include "platform/audio/real_time_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kRealTimePriority = 3;

}  // namespace

void scheduleThisThreadInRealTime() {
  // The reset-on-fork flag can come back combined with the policy, so it is masked off before
  // comparing.
  const int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  if (policy == SCHED_RR || policy == SCHED_FIFO) return;
  const sched_param priority{.sched_priority = kRealTimePriority};
  ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &priority);
}

bool mayScheduleInRealTime() {
  if (::geteuid() == 0) return true;
  rlimit limit{};
  return ::getrlimit(RLIMIT_RTPRIO, &limit) == 0 &&
         (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kRealTimePriority);
}

}  // namespace platform
