#include "platform/audio/tone_renderer.h"

namespace platform {

namespace {

// Samples per tick as an exact fraction: 2048 * 48000 / 1193182.
constexpr std::uint64_t kTickNumerator =
    std::uint64_t{console::kTimerPeriodsPerTick} * ToneRenderer::kSampleRate;
constexpr std::uint64_t kTickDenominator = console::kTimerClockHz;

}  // namespace

std::uint64_t ToneRenderer::sampleOfTick(std::uint64_t tick) {
  return tick * kTickNumerator / kTickDenominator;
}

std::uint64_t ToneRenderer::firstTickFrom(std::uint64_t sample) {
  // The least tick with tick * N / D >= sample, that is tick * N >= sample * D.
  return (sample * kTickDenominator + kTickNumerator - 1) / kTickNumerator;
}

void ToneRenderer::setTicker(console::ToneTicker* ticker) {
  ticker_ = ticker;
  if (ticker_ == nullptr) setDivisor(0);
}

void ToneRenderer::render(std::int16_t* out, std::size_t count, TickObserver& observer) {
  for (std::size_t i = 0; i < count; ++i) {
    runTicksDue(observer);
    out[i] = nextSample();
  }
}

void ToneRenderer::skip(std::uint64_t count, TickObserver& observer) {
  const std::uint64_t end = sample_ + count;
  while (nextTickSample_ < end) {
    sample_ = nextTickSample_;
    runTicksDue(observer);
  }
  sample_ = end;
  phase_ = 0;
}

void ToneRenderer::runTicksDue(TickObserver& observer) {
  while (nextTickSample_ <= sample_) {
    if (ticker_ != nullptr) {
      ticker_->tick();
      setDivisor(ticker_->speakerDivisor());
      observer.afterTick();
    }
    ++nextTick_;
    nextTickSample_ = sampleOfTick(nextTick_);
  }
}

void ToneRenderer::setDivisor(std::uint16_t divisor) {
  // A repeated divisor keeps its phase, so the wave runs on unbroken across ticks.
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
  // One subtraction is enough: the shortest period, for divisor 50, is 2,400,000 units, more than
  // the 1,193,182 added.
  if (phase_ >= period_) phase_ -= period_;
  return high ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
}

}  // namespace platform
