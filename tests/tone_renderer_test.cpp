#include "platform/audio/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// A ticker that plays one divisor and notes the sample at which each of its ticks ran.
class NotingTicker : public console::ToneTicker, public ToneRenderer::TickObserver {
 public:
  explicit NotingTicker(const ToneRenderer& renderer) : renderer_(renderer) {}
  void tick() override { ++ticks; }
  std::uint16_t speakerDivisor() const override { return divisor; }
  bool resting() const override { return false; }
  void afterTick() override { tickSamples.push_back(renderer_.samplesDone()); }

  std::uint16_t divisor = 0;
  std::uint64_t ticks = 0;
  std::vector<std::uint64_t> tickSamples;

 private:
  const ToneRenderer& renderer_;
};

std::uint64_t exactFirstSample(std::uint64_t tick) {
  return tick * 2048 * 48000 / 1193182;
}

class ToneRendererTest : public ::testing::Test {
 protected:
  std::vector<std::int16_t> render(std::size_t count, std::size_t chunk) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t done = 0; done < count; done += chunk) {
      renderer_.render(samples.data() + done, std::min(chunk, count - done), ticker_);
    }
    return samples;
  }

  ToneRenderer renderer_;
  NotingTicker ticker_{renderer_};
};

TEST_F(ToneRendererTest, EachTickRunsAtItsExactSampleWhateverTheBufferSize) {
  renderer_.setTicker(&ticker_);
  for (const std::size_t chunk : {1, 479, 512, 4096}) {
    SCOPED_TRACE(chunk);
    ticker_.tickSamples.clear();
    const std::uint64_t firstTick = renderer_.ticksDone();
    render(48000 * 3, chunk);
    ASSERT_FALSE(ticker_.tickSamples.empty());
    for (std::size_t i = 0; i < ticker_.tickSamples.size(); ++i) {
      ASSERT_EQ(ticker_.tickSamples[i], exactFirstSample(firstTick + i)) << i;
    }
  }
}

TEST_F(ToneRendererTest, TicksKeepTheirSamplesAfterHoursSkipped) {
  renderer_.setTicker(&ticker_);
  constexpr std::uint64_t kTenHours = 10ull * 3600 * 48000;
  renderer_.skip(kTenHours, ticker_);
  // Every tick that starts within the ten hours has run.
  const long double samplesPerTick = 2048.0L * 48000 / 1193182;
  EXPECT_EQ(ticker_.ticks, static_cast<std::uint64_t>(std::ceil(kTenHours / samplesPerTick)));
  ticker_.tickSamples.clear();
  const std::uint64_t firstTick = renderer_.ticksDone();
  render(48000, 512);
  for (std::size_t i = 0; i < ticker_.tickSamples.size(); ++i) {
    ASSERT_EQ(ticker_.tickSamples[i], exactFirstSample(firstTick + i)) << i;
  }
}

TEST_F(ToneRendererTest, ASquareWaveOfTheDivisorsPeriod) {
  renderer_.setTicker(&ticker_);
  ticker_.divisor = 2386;  // 500.08 Hz: 95.98 samples a period
  const std::vector<std::int16_t> samples = render(48000, 512);
  std::size_t rises = 0;
  std::size_t firstRise = 0;
  std::size_t lastRise = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_NE(samples[i], 0);
    if (samples[i - 1] < 0 && samples[i] > 0) {
      if (rises++ == 0) firstRise = i;
      lastRise = i;
    }
  }
  const double period = static_cast<double>(lastRise - firstRise) / static_cast<double>(rises - 1);
  EXPECT_NEAR(period, 2386.0 * 48000 / 1193182, 0.01);
}

TEST_F(ToneRendererTest, TheSilenceDivisorAndWhatSamplesCannotHoldAreSilent) {
  renderer_.setTicker(&ticker_);
  for (const std::uint16_t divisor : {0, 1, 36, 49}) {
    SCOPED_TRACE(divisor);
    ticker_.divisor = divisor;
    for (const std::int16_t sample : render(2000, 512)) ASSERT_EQ(sample, 0);
  }
  ticker_.divisor = 50;  // 23,864 Hz, still below half the sample rate
  const std::vector<std::int16_t> samples = render(2000, 512);
  EXPECT_NE(samples.back(), 0);
}

TEST_F(ToneRendererTest, WithoutATickerTheSamplesGoOnSilent) {
  ticker_.divisor = 1000;
  for (const std::int16_t sample : render(10000, 512)) ASSERT_EQ(sample, 0);
  EXPECT_EQ(ticker_.ticks, 0u);
  EXPECT_EQ(renderer_.samplesDone(), 10000u);
}

}  // namespace
}  // namespace platform
