// Turns the divisors of successive tone ticks into samples: tick k begins at sample
// floor(k * 2048 * 48000 / 1193182) after tick 0, counted in whole samples of the output's own
// clock, and each divisor sounds as a square wave until the next tick. Everything is integer
// arithmetic, so lengths are exact to the sample and the ticks never drift against the samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/exact_ratio.h"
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
  // Samples per tone tick: 2048 * 48000 / 1193182, about 82.4.
  static constexpr console::ExactRatio kSamplesPerTick{
      std::uint64_t{console::kTimerPeriodsPerTick} * kSampleRate, console::kTimerClockHz};

  // The first sample of tick `tick`, both counted from tick 0.
  static std::uint64_t sampleOfTick(std::uint64_t tick) { return kSamplesPerTick.scaleDown(tick); }
  // The first tick that starts at or after `sample`.
  static std::uint64_t firstTickFrom(std::uint64_t sample) {
    return kSamplesPerTick.inverse().scaleUp(sample);
  }

  // Where the divisors come from: asked once for each tick, in order, when its first sample is
  // about to be rendered. 0 is the speaker off.
  class TickSource {
   public:
    virtual std::uint16_t divisorOfTick(std::uint64_t tick) = 0;

   protected:
    ~TickSource() = default;
  };

  // Starts again from tick 0, after `leadIn` samples of silence.
  void restart(std::uint64_t leadIn);
  // Fills `out` with the next `count` samples.
  void render(std::int16_t* out, std::size_t count, TickSource& source);

  // Samples rendered since the restart, lead-in included.
  std::uint64_t samplesDone() const { return sample_; }
  // Ticks whose first sample has been rendered.
  std::uint64_t ticksStarted() const { return nextTick_; }

 private:
  void startTicksDue(TickSource& source);
  void setDivisor(std::uint16_t divisor);
  std::int16_t nextSample();

  std::uint64_t sample_ = 0;          // the next sample to render
  std::uint64_t leadIn_ = 0;          // samples before tick 0
  std::uint64_t nextTick_ = 0;        // the next tick to start
  std::uint64_t nextTickSample_ = 0;  // its first sample
  // The square wave: its period and the position in it, both in units of 1/48000 period of
  // the timer clock, so that one sample is exactly kTimerClockHz units. Period 0: silence.
  std::uint64_t period_ = 0;
  std::uint64_t phase_ = 0;
  std::uint16_t divisor_ = 0;
};

}  // namespace platform
