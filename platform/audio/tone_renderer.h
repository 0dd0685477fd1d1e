// Turns the tone tick into samples: the tick runs at the first sample of each tick, counted
// in whole samples of the device's own clock, and the divisor it asks for is rendered as a
// square wave. Everything is integer arithmetic, so lengths are exact to the sample and the
// tick never drifts against the samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/tone_device.h"

namespace platform {

class ToneRenderer {
 public:
  static constexpr std::uint32_t kSampleRate = 48'000;
  // Loud enough to hear, well clear of clipping after any mixing the system does.
  static constexpr std::int16_t kAmplitude = 6000;
  // Divisors below this would sound above half the sample rate, which samples cannot hold
  // (and no one hears): they are rendered as silence, like the silence divisor itself.
  static constexpr std::uint16_t kLowestRenderedDivisor =
      static_cast<std::uint16_t>((2 * console::kTimerClockHz + kSampleRate - 1) / kSampleRate);

  // The first sample of tick `tick`, both counted from the renderer's first sample:
  // floor(tick * 2048 * 48000 / 1193182).
  static std::uint64_t sampleOfTick(std::uint64_t tick);
  // The first tick that starts at or after `sample`.
  static std::uint64_t firstTickFrom(std::uint64_t sample);

  // Starts calling `ticker` from the next tick on; nullptr stops (the samples go on, silent).
  void setTicker(console::ToneTicker* ticker);

  // Called after each tick, with the tick lock still held.
  class TickObserver {
   public:
    virtual void afterTick() = 0;

   protected:
    ~TickObserver() = default;
  };

  // Fills `out` with the next `count` samples, running every tick that starts among them.
  // Needs the tick lock held.
  void render(std::int16_t* out, std::size_t count, TickObserver& observer);
  // Moves on by `count` samples without rendering them, running their ticks: for when the
  // device has stopped asking for samples and the tick must keep the time of day.
  void skip(std::uint64_t count, TickObserver& observer);

  std::uint64_t samplesDone() const { return sample_; }
  std::uint64_t ticksDone() const { return nextTick_; }

 private:
  void runTicksDue(TickObserver& observer);
  void setDivisor(std::uint16_t divisor);
  std::int16_t nextSample();

  console::ToneTicker* ticker_ = nullptr;
  std::uint64_t sample_ = 0;          // the next sample to render
  std::uint64_t nextTick_ = 0;        // the next tick to run
  std::uint64_t nextTickSample_ = 0;  // its first sample
  // The square wave: its period and the position in it, both in units of 1/48000 period of
  // the timer clock, so that one sample is exactly kTimerClockHz units. Period 0: silence.
  std::uint64_t period_ = 0;
  std::uint64_t phase_ = 0;
  std::uint16_t divisor_ = 0;
};

}  // namespace platform
