// The machine's clocks on this computer: the tick count stays within a day, and the time
// given for the next tick is when the count changes.
#include "platform/local_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "console/clock.h"

namespace {

using console::Micros;

// One tick, rounded up: 65536 / 1193180 s.
constexpr Micros kTickLength{54926};

timespec toTimespec(Micros steady) {
  return timespec{static_cast<time_t>(steady.count() / 1'000'000),
                  static_cast<long>(steady.count() % 1'000'000 * 1'000)};
}

TEST(LocalClock, TicksStayWithinOneDay) {
  platform::LocalClock clock;
  EXPECT_LE(clock.ticksSinceMidnight(),
            console::ticksAtMicrosSinceMidnight(console::kMicrosPerDay - 1));
}

TEST(LocalClock, NextTickComesWithinOneTick) {
  platform::LocalClock clock;
  const Micros before = clock.now();
  const Micros next = clock.nextTickAt();
  const Micros after = clock.now();
  EXPECT_GT(next, before);
  EXPECT_LE(next, after + kTickLength);
}

TEST(LocalClock, CountHasChangedByTheNextTick) {
  platform::LocalClock clock;
  const std::uint32_t tick = clock.ticksSinceMidnight();
  // A millisecond more allows for the time of day being slewed against the steady clock.
  const timespec wake = toTimespec(clock.nextTickAt() + Micros(1000));
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
  }
  EXPECT_NE(clock.ticksSinceMidnight(), tick);
}

}  // namespace
