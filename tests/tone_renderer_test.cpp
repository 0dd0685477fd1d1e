/*
 * Checks a renderer that turns tone divisors, one for each tick, into 48,000 samples a second. The
 * fixture renders in chunks while a source gives the divisor and notes the sample where each tick
 * began. Those notes are compared with tick starts reckoned separately, and the samples with the
 * expected silence or square wave. Ticks count on from one render to the next until a restart sets
 * them back to 0.
 */
#include "platform/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// Hands out one divisor for every tick and notes the sample at which each tick began.
class NotingSource : public ToneRenderer::TickSource {
 public:
  explicit NotingSource(const ToneRenderer& renderer) : renderer_(renderer) {}
  std::uint16_t divisorOfTick(std::uint64_t tick) override {
    // The notes so far number the next tick, so a skipped or repeated tick fails; a restart after
    // ticks have been noted needs the list cleared.
    EXPECT_EQ(tick, tickSamples.size()) << "ticks asked out of order";
    tickSamples.push_back(renderer_.samplesDone());
    return divisor;
  }

  std::uint16_t divisor = 0;
  std::vector<std::uint64_t> tickSamples;

 private:
  const ToneRenderer& renderer_;
};

__extension__ using Wide = unsigned __int128;

// floor(k * 2048 * 48000 / 1193182) in wide arithmetic, as an independent reckoning.
std::uint64_t exactFirstSample(std::uint64_t tick) {
  // Tick 1 gives 82 (82.39 rounded down), tick 2 164 and tick 3 247, so ticks last 82 or 83
  // samples.
  return static_cast<std::uint64_t>(Wide{tick} * 2048 * 48000 / 1193182);
}

class ToneRendererTest : public ::testing::Test {
 protected:
  std::vector<std::int16_t> render(std::size_t count, std::size_t chunk) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t done = 0; done < count; done += chunk) {
      // The last chunk may be short: 144,000 samples in chunks of 479 leave 300.
      renderer_.render(samples.data() + done, std::min(chunk, count - done), source_);
    }
    return samples;
  }

  ToneRenderer renderer_;
  // Declared after the renderer, whose reference it takes.
  NotingSource source_{renderer_};
};

TEST_F(ToneRendererTest, EachTickBeginsAtItsExactSampleWhateverTheBufferSize) {
  for (const std::size_t chunk : {1, 479, 512, 4096}) {
    SCOPED_TRACE(chunk);
    renderer_.restart(0);
    source_.tickSamples.clear();
    render(48000 * 3, chunk);
    ASSERT_FALSE(source_.tickSamples.empty());
    for (std::size_t i = 0; i < source_.tickSamples.size(); ++i) {
      ASSERT_EQ(source_.tickSamples[i], exactFirstSample(i)) << i;
    }
  }
}

TEST_F(ToneRendererTest, TheLeadInShiftsEveryTickByItsSamples) {
  renderer_.restart(300);
  source_.divisor = 2000;
  const std::vector<std::int16_t> samples = render(4000, 512);
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(samples[i], 0) << i;
  EXPECT_NE(samples[300], 0);
  for (std::size_t i = 0; i < source_.tickSamples.size(); ++i) {
    ASSERT_EQ(source_.tickSamples[i], 300 + exactFirstSample(i)) << i;
  }
}

// Samples and ticks convert both ways without loss, far beyond any run of the program.
TEST(ToneRendererTicks, SampleOfTickAndFirstTickFromAgreeAtLargeCounts) {
  // Tick 1,193,182 falls on a whole sample, 98,304,000, so nothing is rounded there.
  for (const std::uint64_t tick : {0ull, 1ull, 582ull, 1193182ull, 1193183ull, 50'000'000'000ull}) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(ToneRenderer::sampleOfTick(tick), exactFirstSample(tick));
    EXPECT_EQ(ToneRenderer::firstTickFrom(ToneRenderer::sampleOfTick(tick)), tick);
    // A sample just after a tick's first belongs to the tick after it.
    EXPECT_EQ(ToneRenderer::firstTickFrom(ToneRenderer::sampleOfTick(tick) + 1), tick + 1);
  }
}

TEST_F(ToneRendererTest, ASquareWaveOfTheDivisorsPeriod) {
  renderer_.restart(0);
  source_.divisor = 2386;  // 500.08 Hz: 95.98 samples a period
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
  // Averaging over some 500 periods shrinks the whole-sample error of the two end rises to well
  // under the 0.01 allowed.
  const double period = static_cast<double>(lastRise - firstRise) / static_cast<double>(rises - 1);
  EXPECT_NEAR(period, 2386.0 * 48000 / 1193182, 0.01);
}

TEST_F(ToneRendererTest, TheSilenceDivisorTheSpeakerOffAndWhatSamplesCannotHoldAreSilent) {
  renderer_.restart(0);
  for (const std::uint16_t divisor : {0, 1, 36, 49}) {
    SCOPED_TRACE(divisor);
    source_.divisor = divisor;
    for (const std::int16_t sample : render(2000, 512)) ASSERT_EQ(sample, 0);
  }
  source_.divisor = 50;  // 23,864 Hz, still below half the sample rate
  const std::vector<std::int16_t> samples = render(2000, 512);
  // Only the end is checked: 8,000 samples are done, and the tick under way keeps its silent
  // divisor until sample 8,074.
  EXPECT_NE(samples.back(), 0);
}

}  // namespace
}  // namespace platform
