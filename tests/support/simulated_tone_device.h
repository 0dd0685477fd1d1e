// The tone device of a simulated machine: ticks in virtual time, exactly 2048 periods of the
// 1,193,182 Hz timer clock apart, and a record of every divisor the speaker played.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "console/tone_catch_up.h"
#include "console/tone_device.h"
#include "support/virtual_clock.h"

namespace support {

// One stretch of one divisor on the speaker: from the tick `startTick` up to, not including,
// the tick `endTick`. Divisor 0 is the speaker off, 36 and below silence.
struct ToneSegment {
  std::uint16_t divisor;
  std::uint64_t startTick;
  std::uint64_t endTick;

  std::uint64_t ticks() const { return endTick - startTick; }
  bool operator==(const ToneSegment&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ToneSegment& segment) {
  return out << "{" << segment.divisor << ", " << segment.startTick << ", " << segment.endTick
             << "}";
}

class SimulatedToneDevice : public console::ToneDevice {
 public:
  // Ticks follow `clock`: whenever any part advances it, the ticks due by then run. The clock
  // must not advance once the device is gone.
  explicit SimulatedToneDevice(VirtualClock& clock);

  // Tick numbering starts again at each attach: tick n runs n * 2048 / 1,193,182 s after it
  // (tick 0, at the attach itself, finds the machinery at rest).
  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  // Runs the ticks ahead until `done()` holds, then advances the clock to that tick (or to
  // the deadline, if it comes first). Throws std::logic_error when the ticker has come to
  // rest with `done()` still false and no deadline: the wait could never end.
  bool waitUntil(const std::function<bool()>& done, Micros deadline) override;
  using console::ToneDevice::waitUntil;
  bool audible() const override { return audible_; }
  // Plays a machine with no audio device, on which the warnings ring the bell instead.
  void setAudible(bool audible) { audible_ = audible; }

  // The last tick run: the ticks run since the attach.
  std::uint64_t ticks() const { return std::max<std::uint64_t>(catchUp_.ticksRun(), 1) - 1; }
  // The virtual time of tick `n`: the first microsecond at or after its exact time.
  Micros timeOfTick(std::uint64_t n) const;
  // Advances the clock by `count` ticks.
  void runTicks(std::uint64_t count);

  // Every stretch since attach, in order; the one still playing ends at ticks().
  std::vector<ToneSegment> segments() const;
  // The audible stretches only (divisor above 36).
  std::vector<ToneSegment> tones() const;

 private:
  void noteSpeaker();

  VirtualClock& clock_;
  console::ToneCatchUp catchUp_{[this] { noteSpeaker(); }};
  bool audible_ = true;
  std::vector<ToneSegment> closed_;
  ToneSegment current_{0, 0, 0};
};

}  // namespace support
