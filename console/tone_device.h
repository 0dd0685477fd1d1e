// The sound device behind the tone queue: it runs the tone tick on its clock and sounds the
// divisor the queue asks for between ticks.
#pragma once

#include <cstdint>
#include <functional>

#include "console/exact_ratio.h"
#include "console/machine.h"

namespace console {

// The timer clock whose periods measure pitches and tick lengths, in Hz.
inline constexpr std::uint32_t kTimerClockHz = 1'193'182;
// Timer clock periods in one tone tick (582.6 ticks a second).
inline constexpr std::uint32_t kTimerPeriodsPerTick = 2048;
// Nanoseconds per tone tick, exactly: tick k begins k * 2048 / 1,193,182 s after tick 0.
inline constexpr ExactRatio kNanosPerToneTick{std::uint64_t{kTimerPeriodsPerTick} * 1'000'000'000,
                                              kTimerClockHz};
static_assert(kNanosPerToneTick.exactForAllCounts());
// The divisor played whenever nothing is to be heard (33,144 Hz, above hearing); a device
// may sound it, and any lower divisor, as silence.
inline constexpr std::uint16_t kSilenceDivisor = 36;

// What a device drives: implemented by the tone queue.
class ToneTicker {
 public:
  virtual ~ToneTicker() = default;
  // One tone tick (2048 periods of the 1,193,182 Hz timer clock). Called with the tick lock
  // held, from whichever thread runs the ticks.
  virtual void tick() = 0;
  // The divisor to sound until the next tick; 0 while the speaker is off. Called with the
  // tick lock held.
  virtual std::uint16_t speakerDivisor() const = 0;
  // True while the machinery is at rest: ticks change nothing until the tick lock has been
  // taken again, so a device may leave them out in the meantime. Called with the tick lock
  // held.
  virtual bool resting() const = 0;
  // True while an entry sounds or waits. While it is false, an entry queued starts on the next
  // tick. Called with the tick lock held.
  virtual bool playing() const = 0;
};

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  // Starts driving `ticker`: from now on its ticks fall 582.6 times a second of the device's
  // clock. Called before anything is queued; a detached device may be attached again.
  virtual void attach(ToneTicker& ticker) = 0;
  // Stops driving the ticker; once it returns, no tick runs and nothing is asked of it.
  virtual void detach() = 0;
  // Runs `action` with the tick held off (the queue's short critical sections), after the
  // ticks due by now.
  virtual void withTickHeld(const std::function<void()>& action) = 0;
  // Sleeps until `done()` holds, and returns true; or until `deadline` on the machine's steady
  // clock, and returns whether it holds then. `done` is tested with the tick held off: once on
  // entry and then after every single tick, so a condition that holds for one tick only is not
  // missed, and the wait ends when that tick is due. A condition that is false once the ticker
  // rests can never hold: such a wait with no deadline ends at once, false. One caller at a
  // time (the game's thread).
  virtual bool waitUntil(const std::function<bool()>& done, Micros deadline) = 0;
  // The same with no deadline.
  void waitUntil(const std::function<bool()>& done) { waitUntil(done, Micros::max()); }
  // Whether the player hears the tones sounding now (those queued since the machinery last
  // left its rest; at rest, the last ones). Asked right after a tone is queued, it may wait a
  // moment for an output that is opening. A silent stand-in returns false.
  virtual bool audible() const = 0;
};

}  // namespace console
