#include "console/clock.h"

#include "console/exact_ratio.h"

namespace console {

namespace {

// One tick is 65536 periods of the timer's 1,193,180 Hz input.
constexpr std::uint64_t kTimerHz = 1'193'180;
constexpr std::uint64_t kTimerPeriodsPerClockTick = 65'536;

// The double nearest to 65536 / 1193180: the length of one tick in seconds.
constexpr double kSecondsPerTick = 0.05492549321979919;

// Ticks per microsecond: 1193180 / (65536 * 10^6), in lowest terms.
constexpr ExactRatio kTicksPerMicro{59'659, 3'276'800'000};
static_assert(59'659 * 20 == kTimerHz);
static_assert(3'276'800'000 * 20 == kTimerPeriodsPerClockTick * 1'000'000);
static_assert(kTicksPerMicro.exactForAllCounts());

}  // namespace

Extended clockSecondsFromTicks(std::uint32_t ticks) {
  return Extended{ticks} * Extended{kSecondsPerTick};
}

std::uint32_t ticksAtMicrosSinceMidnight(std::uint64_t micros) {
  return static_cast<std::uint32_t>(kTicksPerMicro.scaleDown(micros));
}

std::uint64_t microsSinceMidnightOfTick(std::uint32_t tick) {
  return kTicksPerMicro.inverse().scaleUp(tick);
}

// A whole second holds 18 or 19 ticks, so the search is short; the readings themselves decide,
// as the clock's readers see them.
std::uint32_t firstTickOfNextSecond(std::uint32_t ticks) {
  const Extended second = floorOf(clockSecondsFromTicks(ticks));
  std::uint32_t tick = ticks + 1;
  while (tick <= kLastTickOfDay && floorOf(clockSecondsFromTicks(tick)) == second) ++tick;
  return tick;
}

}  // namespace console
