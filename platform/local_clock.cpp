#include "platform/local_clock.h"

#include <time.h>

#include <algorithm>

#include "console/clock.h"

namespace platform {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kNanosPerMicro = 1'000;

timespec readClock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now;
}

console::Micros toMicros(const timespec& time) {
  return console::Micros(static_cast<std::int64_t>(time.tv_sec) * kMicrosPerSecond +
                         time.tv_nsec / kNanosPerMicro);
}

// Microseconds since local midnight at the system time `time`. The wall clock's time of day is
// what the PC's clock shows, so a change to or from summer time moves it as it moves that
// clock. A leap second (second 60) counts as the day's last microsecond.
std::uint64_t microsSinceLocalMidnight(const timespec& time) {
  tm local{};
  localtime_r(&time.tv_sec, &local);
  const std::uint64_t seconds = static_cast<std::uint64_t>(
      (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59));
  const std::uint64_t micros =
      seconds * kMicrosPerSecond + static_cast<std::uint64_t>(time.tv_nsec / kNanosPerMicro);
  return std::min(micros, console::kMicrosPerDay - 1);
}

}  // namespace

console::Micros LocalClock::now() {
  return toMicros(readClock(CLOCK_MONOTONIC));
}

std::uint32_t LocalClock::ticksSinceMidnight() {
  return console::ticksAtMicrosSinceMidnight(microsSinceLocalMidnight(readClock(CLOCK_REALTIME)));
}

console::Micros LocalClock::nextTickAt() {
  const console::Micros steadyNow = now();
  const std::uint64_t micros = microsSinceLocalMidnight(readClock(CLOCK_REALTIME));
  const std::uint32_t tick = console::ticksAtMicrosSinceMidnight(micros);
  // The tick after the day's last one would begin past midnight; the count changes (to 0) at
  // midnight instead.
  const std::uint64_t nextTickMicros =
      std::min(console::microsSinceMidnightOfTick(tick + 1), console::kMicrosPerDay);
  const std::uint64_t wait = nextTickMicros > micros ? nextTickMicros - micros : 1;
  return steadyNow + console::Micros(static_cast<std::int64_t>(wait));
}

}  // namespace platform
