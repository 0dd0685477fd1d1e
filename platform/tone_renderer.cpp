/*
 * Renders sound one sample at a time: ticks now due fetch their divisors, then the square wave
 * takes one step. Position and phase carry over between render calls, so block size doesn't affect
 * the sound.
 */
#include "platform/tone_renderer.h"

namespace platform {

static_assert(ToneRenderer::kSamplesPerTick.exactForAllCounts());

void ToneRenderer::restart(std::uint64_t leadIn) {
  sample_ = 0;
  leadIn_ = leadIn;
  nextTick_ = 0;
  nextTickSample_ = leadIn;
  setDivisor(0);
}

void ToneRenderer::render(std::int16_t* out, std::size_t count, TickSource& source) {
  for (std::size_t i = 0; i < count; ++i) {
    startTicksDue(source);
    out[i] = nextSample();
  }
}

void ToneRenderer::startTicksDue(TickSource& source) {
  while (nextTickSample_ <= sample_) {
    setDivisor(source.divisorOfTick(nextTick_));
    ++nextTick_;
    // Worked out from the tick number, not by adding a rounded length, so with no lead-in ticks
    // start at 0, 82, 164, 247.
    nextTickSample_ = leadIn_ + sampleOfTick(nextTick_);
  }
}

void ToneRenderer::setDivisor(std::uint16_t divisor) {
  if (divisor == divisor_) return;
  divisor_ = divisor;
  // A new pitch starts at the beginning of its high half, so every tone has the same shape.
  phase_ = 0;
  period_ = divisor < kLowestRenderedDivisor ? 0 : std::uint64_t{divisor} * kSampleRate;
}

std::int16_t ToneRenderer::nextSample() {
  ++sample_;
  if (period_ == 0) return 0;
  const bool high = 2 * phase_ < period_;
  phase_ += console::kTimerClockHz;
  // One subtraction is enough, as a sounding period spans at least two steps.
  if (phase_ >= period_) phase_ -= period_;
  return high ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
}

}  // namespace platform
