#include "console/clock.h"

namespace console {

namespace {

// One tick is 65536 periods of the timer's 1,193,180 Hz input.
constexpr std::uint64_t kTimerHz = 1'193'180;
constexpr std::uint64_t kTimerPeriodsPerClockTick = 65'536;

// The double nearest to 65536 / 1193180: the length of one tick in seconds.
constexpr double kSecondsPerTick = 0.05492549321979919;

// ticks / micros = 1193180 / (65536 * 10^6) = kTicksPerSpan / kMicrosPerSpan in lowest terms.
constexpr std::uint64_t kTicksPerSpan = 59'659;
constexpr std::uint64_t kMicrosPerSpan = 3'276'800'000;
static_assert(kTicksPerSpan * 20 == kTimerHz);
static_assert(kMicrosPerSpan * 20 == kTimerPeriodsPerClockTick * 1'000'000);

}  // namespace

Extended clockSecondsFromTicks(std::uint32_t ticks) {
  return Extended{ticks} * Extended{kSecondsPerTick};
}

// Whole spans first, so that no product can overflow whatever `micros` is.
std::uint32_t ticksAtMicrosSinceMidnight(std::uint64_t micros) {
  const std::uint64_t spans = micros / kMicrosPerSpan;
  const std::uint64_t rest = micros % kMicrosPerSpan;
  return static_cast<std::uint32_t>(spans * kTicksPerSpan + rest * kTicksPerSpan / kMicrosPerSpan);
}

// The smallest micros with micros * kTicksPerSpan >= tick * kMicrosPerSpan.
std::uint64_t microsSinceMidnightOfTick(std::uint32_t tick) {
  const std::uint64_t spans = tick / kTicksPerSpan;
  const std::uint64_t rest = tick % kTicksPerSpan;
  return spans * kMicrosPerSpan + (rest * kMicrosPerSpan + kTicksPerSpan - 1) / kTicksPerSpan;
}

}  // namespace console
