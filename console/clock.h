// The time-of-day clock in ticks of the PC timer: 65536 periods of its 1,193,180 Hz input, or
// 18.20648193359375 ticks a second. The count starts at 0 at midnight.
#pragma once

#include <cstdint>

#include "console/real.h"

namespace console {

inline constexpr std::uint64_t kMicrosPerDay = 86'400'000'000ull;

// The clock reading of a tick count: ticks times the double nearest to 65536 / 1193180, the
// product in the extended format and not rounded to a whole number.
Extended clockSecondsFromTicks(std::uint32_t ticks);

// The tick count at `micros` microseconds since midnight: the whole ticks elapsed, computed
// exactly. `micros` below kMicrosPerDay.
std::uint32_t ticksAtMicrosSinceMidnight(std::uint64_t micros);

// The first microsecond since midnight at which the tick count has reached `tick`: a sleeper
// that wants the next tick wakes here.
std::uint64_t microsSinceMidnightOfTick(std::uint32_t tick);

// The last tick count of the day: the count after it is 0, at midnight.
inline constexpr std::uint32_t kLastTickOfDay = 1'573'040;

// The first tick count after `ticks` whose reading has another whole second, or
// kLastTickOfDay + 1 when the day ends first (the count falls back to 0 at midnight, which
// changes the whole second too).
std::uint32_t firstTickOfNextSecond(std::uint32_t ticks);

}  // namespace console
