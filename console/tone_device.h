// The sound device behind the tone queue: it runs the tone tick from its own clock and sounds
// the divisor the queue asks for between ticks.
#pragma once

#include <cstdint>
#include <functional>

namespace console {

// What a device drives: implemented by the tone queue.
class ToneTicker {
 public:
  virtual ~ToneTicker() = default;
  // One tone tick (2048 periods of the 1,193,182 Hz timer clock). Called with the tick lock
  // held, from the device's thread.
  virtual void tick() = 0;
  // The divisor to sound until the next tick; 0 while the speaker is off. Called with the
  // tick lock held.
  virtual std::uint16_t speakerDivisor() const = 0;
};

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  // Starts driving `ticker`: from now on the device calls tick() 582.6 times a second of its
  // own clock. Called once, before anything is queued.
  virtual void attach(ToneTicker& ticker) = 0;
  // Runs `action` with the tick held off (the queue's short critical sections).
  virtual void withTickHeld(const std::function<void()>& action) = 0;
  // Sleeps until `done()` holds; `done` is tested with the tick held off, after ticks.
  virtual void waitUntil(const std::function<bool()>& done) = 0;
  // Whether the player hears this device; a silent stand-in returns false.
  virtual bool audible() const = 0;
};

}  // namespace console
