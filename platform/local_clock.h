// The machine's clocks on this computer: the steady clock for deadlines and the local time of
// day, turned into the PC's time-of-day ticks.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace platform {

class LocalClock : public console::MachineClock {
 public:
  // Microseconds of the monotonic clock, which no change of the system time moves.
  console::Micros now() override;
  // The ticks since local midnight: the local time of day (the wall clock's hours, minutes and
  // seconds, with the fraction) in whole ticks. One reading of the system time per call.
  std::uint32_t ticksSinceMidnight() override;
  // The monotonic time at which the tick count next changes; after the day's last tick that
  // is local midnight, when the count falls back to 0.
  console::Micros nextTickAt() override;
};

}  // namespace platform
