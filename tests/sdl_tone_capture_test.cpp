// The game's warnings through the real audio path: the SDL device on SDL's disk output, which
// writes every sample it is given to a file, and the samples read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "platform/audio/sdl_tone_device.h"
#include "platform/audio/tone_renderer.h"

namespace platform {
namespace {

constexpr double kSampleRate = ToneRenderer::kSampleRate;
constexpr double kTimerClockHz = console::kTimerClockHz;

// A stretch of samples that are all zero or all non-zero.
struct SampleRun {
  std::size_t start;
  std::size_t end;
  bool sounding;
  std::size_t length() const { return end - start; }
};

std::vector<SampleRun> runsOf(const std::vector<std::int16_t>& samples) {
  std::vector<SampleRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool sounding = samples[i] != 0;
    if (runs.empty() || runs.back().sounding != sounding) runs.push_back({i, i, sounding});
    runs.back().end = i + 1;
  }
  return runs;
}

// The square wave inside one sounding run: where each period starts (a rise from low to
// high; the run itself starts high) and the lengths of its halves.
struct SquareWave {
  std::vector<std::size_t> periodStarts;
  std::vector<std::size_t> halfLengths;  // every complete half, in order
};

SquareWave squareWaveOf(const std::vector<std::int16_t>& samples, const SampleRun& run) {
  SquareWave wave;
  wave.periodStarts.push_back(run.start);
  std::size_t halfStart = run.start;
  for (std::size_t i = run.start + 1; i < run.end; ++i) {
    if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
    wave.halfLengths.push_back(i - halfStart);
    halfStart = i;
    if (samples[i] > 0) wave.periodStarts.push_back(i);
  }
  return wave;
}

class SdlToneCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/numerandia-capture-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    capturePath_ = path;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capturePath_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!capturePath_.empty()) std::remove(capturePath_.c_str());
  }

  // Plays the strings one after another, lets them finish and closes the
  // output; returns every sample it wrote.
  std::vector<std::int16_t> capture(const std::vector<std::string>& strings) {
    {
      auto device = SdlToneDevice::open();
      if (!device) {
        ADD_FAILURE() << "SDL's disk output did not open";
        return {};
      }
      EXPECT_TRUE(device->audible());
      console::ToneQueue queue(*device);
      console::TonePlayer player(queue);
      for (const std::string& music : strings) player.playTune(music, console::Where::current());
      queue.waitTonesDone();
      queue.stopTones();
    }
    std::ifstream file(capturePath_, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
  }

  std::string capturePath_;
};

// The first sample of tick k on the output's sample clock: k * 2048 * 48000 / 1193182, with
// the remainder dropped.
std::uint64_t firstSampleOfTick(std::uint64_t tick) {
  return tick * 98'304'000 / 1'193'182;
}

// The sample clock's tick whose boundaries fall on all of `boundaries`, each given as ticks
// after the first and its sample counted from the first's: nothing if there is none.
std::optional<std::uint64_t> tickMatching(
    const std::vector<std::pair<std::uint64_t, std::size_t>>& boundaries) {
  // The tick boundaries repeat their pattern every 1193182 ticks at most.
  for (std::uint64_t tick = 0; tick < console::kTimerClockHz; ++tick) {
    const std::uint64_t first = firstSampleOfTick(tick);
    bool all = true;
    for (const auto& [ticksAfter, samplesAfter] : boundaries) {
      if (firstSampleOfTick(tick + ticksAfter) - first != samplesAfter) {
        all = false;
        break;
      }
    }
    if (all) return tick;
  }
  return std::nullopt;
}

TEST_F(SdlToneCaptureTest, TheGamesTwoWarningsSoundAtTheirPitchesForTheirLengths) {
  // In the background both warnings are queued at once, so the second follows the first's
  // silence however late this thread gets to run; in the foreground it has 46 ticks for it.
  const std::vector<std::int16_t> samples = capture({"MB", "<<<c", "<<<c"});
  std::vector<SampleRun> runs = runsOf(samples);
  // Silence may come first, before the first tone reaches the output.
  if (!runs.empty() && !runs.front().sounding) runs.erase(runs.begin());
  ASSERT_GE(runs.size(), 3u);
  const SampleRun& firstTone = runs[0];
  const SampleRun& gap = runs[1];
  const SampleRun& secondTone = runs[2];
  ASSERT_TRUE(firstTone.sounding && !gap.sounding && secondTone.sounding);
  for (std::size_t i = 3; i < runs.size(); ++i) EXPECT_FALSE(runs[i].sounding) << "a third tone";

  // 255 ticks of tone, 36 of silence, then the second tone: its sample boundaries are those
  // of the sample clock's ticks, floor(k * 2048 * 48000 / 1193182), to the sample.
  const std::optional<std::uint64_t> tick =
      tickMatching({{255, firstTone.length()},
                    {291, secondTone.start - firstTone.start},
                    {291 + 255, secondTone.end - firstTone.start}});
  EXPECT_TRUE(tick.has_value()) << "tone " << firstTone.length() << ", gap " << gap.length()
                                << ", tone " << secondTone.length() << " samples";
  EXPECT_NEAR(static_cast<double>(firstTone.length()), 255 * 2048 * kSampleRate / kTimerClockHz,
              1.0);
  EXPECT_NEAR(static_cast<double>(gap.length()), 36 * 2048 * kSampleRate / kTimerClockHz, 1.0);

  struct Expected {
    const SampleRun& run;
    double divisor;
    double periodsPerTone;  // 255 ticks of 2048 clock periods, over the divisor
  } const tones[] = {{firstTone, 9039, 57.78}, {secondTone, 18078, 28.89}};
  for (const auto& expected : tones) {
    SCOPED_TRACE(expected.divisor);
    const SquareWave wave = squareWaveOf(samples, expected.run);
    const double exactPeriod = expected.divisor * kSampleRate / kTimerClockHz;
    ASSERT_GE(wave.periodStarts.size(), 2u);
    const double meanPeriod =
        static_cast<double>(wave.periodStarts.back() - wave.periodStarts.front()) /
        static_cast<double>(wave.periodStarts.size() - 1);
    EXPECT_NEAR(meanPeriod, exactPeriod, 0.05);
    EXPECT_NEAR(kSampleRate / meanPeriod, kTimerClockHz / expected.divisor, 0.02);
    EXPECT_NEAR(static_cast<double>(expected.run.length()) / meanPeriod, expected.periodsPerTone,
                0.01);
    EXPECT_EQ(wave.periodStarts.size(),
              static_cast<std::size_t>(std::ceil(expected.periodsPerTone)));
    // Every half of the wave is as long as half the exact period allows, to the sample.
    for (const std::size_t half : wave.halfLengths) {
      EXPECT_GE(half, static_cast<std::size_t>(std::floor(exactPeriod / 2)));
      EXPECT_LE(half, static_cast<std::size_t>(std::ceil(exactPeriod / 2)));
    }
  }
}

// An output that stops asking for samples must not hold the game: the ticks go on by the
// steady clock and every wait ends.
TEST_F(SdlToneCaptureTest, AStalledOutputHoldsNoWait) {
  auto device = SdlToneDevice::open();
  ASSERT_NE(device, nullptr);
  console::ToneQueue queue(*device);
  console::TonePlayer player(queue);
  device->pauseOutput(true);
  const std::uint64_t samplesBefore = device->samplesRendered();
  player.playTune("<<<c", console::Where::current());
  queue.waitTonesDone();
  // The ticks run in steps of the steady clock's time, which may reach on into the rest.
  EXPECT_NE(queue.state(), console::TonePlayerState::playing);
  EXPECT_GE(device->samplesRendered() - samplesBefore, firstSampleOfTick(1 + 255 + 36));
  device->pauseOutput(false);
  player.playTune("<<<c", console::Where::current());
  queue.waitTonesDone();
}

}  // namespace
}  // namespace platform
