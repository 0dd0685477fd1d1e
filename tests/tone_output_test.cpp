// The game's warnings through the real audio path: the tone device on each of the system's
// outputs (straight through the PulseAudio protocol, and through SDL), into a sound server
// started here, and the samples its sink played read back from the sink's monitor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "platform/audio/audio_tone_device.h"
#include "platform/audio/pulse_service.h"
#include "platform/audio/pulse_tone_output.h"
#include "platform/audio/sdl_tone_output.h"
#include "platform/audio/system_tone_output.h"
#include "support/sample_runs.h"
#include "support/sdl_sound_probe.h"
#include "support/sound_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using support::SampleRun;
using support::SoundServerKind;

constexpr double kSampleRate = 48000;
constexpr double kTimerClockHz = 1193182;

enum class OutputKind { pulse, sdl };

// Asks for nothing to be heard.
struct Silence final : ToneOutput::Listener {
  void fill(std::int16_t* samples, std::size_t count) override {
    std::fill(samples, samples + count, std::int16_t{0});
  }
};

std::unique_ptr<ToneOutput> outputOf(OutputKind kind) {
  if (kind == OutputKind::pulse) return std::make_unique<PulseToneOutput>();
  return std::make_unique<SdlToneOutput>();
}

using Setup = std::tuple<OutputKind, SoundServerKind>;

class ToneOutputTest : public ::testing::TestWithParam<Setup> {
 protected:
  static OutputKind outputKind() { return std::get<0>(GetParam()); }
  static SoundServerKind serverKind() { return std::get<1>(GetParam()); }

  void SetUp() override {
    server_ = std::make_unique<support::SoundServer>(serverKind());
    if (!server_->running()) GTEST_SKIP() << server_->failure();
    environment_ = std::make_unique<support::ClientEnvironmentHere>(*server_);
    if (outputKind() == OutputKind::sdl) {
      if (const auto why = support::whySdlCannotSound()) GTEST_SKIP() << *why;
    }
    recorder_ = std::make_unique<support::SinkRecorder>(*server_);
    ASSERT_TRUE(recorder_->waitUntilReceiving()) << "the recorder hears nothing";
    device_ = std::make_unique<AudioToneDevice>(outputOf(outputKind()));
    queue_ = std::make_unique<console::ToneQueue>(*device_);
    player_ = std::make_unique<console::TonePlayer>(*queue_);
  }
  void TearDown() override {
    player_.reset();
    queue_.reset();
    device_.reset();
    recorder_.reset();
    environment_.reset();
    server_.reset();
  }

  void play(const std::string& music) { player_->playTune(music, console::Where::current()); }
  // Lets the tones end, the machinery rest and the output close.
  void finish() {
    queue_->waitTonesDone();
    device_->waitUntil([&] { return queue_->resting(); });
    device_->waitForOutputSettled();
  }
  // The tones the sink played from sample `from` on, once `count` of them are over.
  std::vector<SampleRun> tonesHeard(std::size_t count, std::size_t from = 0) {
    return recorder_->waitForTones(count, from, 10s);
  }

  std::unique_ptr<support::SoundServer> server_;
  std::unique_ptr<support::ClientEnvironmentHere> environment_;
  std::unique_ptr<support::SinkRecorder> recorder_;
  std::unique_ptr<AudioToneDevice> device_;
  std::unique_ptr<console::ToneQueue> queue_;
  std::unique_ptr<console::TonePlayer> player_;
};

TEST_P(ToneOutputTest, TheGamesTwoWarningsSoundAtTheirPitchesForTheirLengths) {
  // In the background both warnings are queued at once, so the second follows the first's
  // silence however late this thread gets to run.
  play("MB<<<c");
  EXPECT_TRUE(device_->audible());
  play("<<<c");
  finish();
  const std::vector<SampleRun> tones = tonesHeard(2);
  ASSERT_EQ(tones.size(), 2u);
  const SampleRun& first = tones[0];
  const SampleRun& second = tones[1];
  // 255 ticks of tone, 36 of silence, then the second tone: its sample boundaries are those
  // of the sample clock's ticks, floor(k * 2048 * 48000 / 1193182), to the sample.
  EXPECT_TRUE(support::tickMatching({{255, first.length()},
                                     {291, second.start - first.start},
                                     {291 + 255, second.end - first.start}}))
      << "tone " << first.length() << ", gap " << second.start - first.end << ", tone "
      << second.length() << " samples";

  struct Expected {
    const SampleRun& run;
    double divisor;
    double periodsPerTone;  // 255 ticks of 2048 clock periods, over the divisor
  } const expectations[] = {{first, 9039, 57.78}, {second, 18078, 28.89}};
  const std::vector<std::int16_t> samples = recorder_->samples();
  for (const auto& expected : expectations) {
    SCOPED_TRACE(expected.divisor);
    const support::SquareWave wave = support::squareWaveOf(samples, expected.run);
    const double exactPeriod = expected.divisor * kSampleRate / kTimerClockHz;
    ASSERT_GE(wave.periodStarts.size(), 2u);
    EXPECT_NEAR(wave.meanPeriod(), exactPeriod, 0.05);
    EXPECT_NEAR(static_cast<double>(expected.run.length()) / wave.meanPeriod(),
                expected.periodsPerTone, 0.01);
    EXPECT_EQ(wave.periodStarts.size(),
              static_cast<std::size_t>(std::ceil(expected.periodsPerTone)));
    // Every half of the wave is as long as half the exact period allows, to the sample.
    for (const std::size_t half : wave.halfLengths) {
      EXPECT_GE(half, static_cast<std::size_t>(std::floor(exactPeriod / 2)));
      EXPECT_LE(half, static_cast<std::size_t>(std::ceil(exactPeriod / 2)));
    }
  }
}

// At rest the output is closed, so neither its library nor the sound system runs for the
// game; the next tone opens it again and sounds in full.
TEST_P(ToneOutputTest, TheOutputClosesAtRestAndOpensForTheNextTone) {
  play("MB<<<c");
  finish();
  EXPECT_FALSE(device_->record().outputOpen);
  const std::vector<SampleRun> first = tonesHeard(1);
  ASSERT_FALSE(first.empty()) << "the first tone was not heard";
  const std::size_t afterFirst = first.back().end;
  play("MB<<<c");
  EXPECT_TRUE(device_->audible());
  finish();
  const std::vector<SampleRun> tones = tonesHeard(1, afterFirst);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_TRUE(support::tickMatching({{255, tones[0].length()}})) << tones[0].length();
  const AudioToneDevice::Record record = device_->record();
  EXPECT_EQ(record.opens, 2u);
  EXPECT_EQ(record.closes, 2u);
}

// A server drops what it holds of a stream when the stream closes: a program that ends right
// after its last tone still has it played in full.
TEST_P(ToneOutputTest, TheLastToneSoundsInFullWhenTheDeviceEndsRightAfterIt) {
  const std::size_t from = recorder_->sampleCount();
  // Legato: the whole 291 ticks sound, and the machinery rests the moment they end.
  play("MBML<<<c");
  queue_->waitTonesDone();
  queue_->stopTones();
  player_.reset();
  queue_.reset();
  device_.reset();
  const std::vector<SampleRun> tones = tonesHeard(1, from);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_TRUE(support::tickMatching({{291, tones[0].length()}})) << tones[0].length();
}

// A server stopped in the middle of a tone holds no wait; once it goes on again, the next
// tone sounds through it.
TEST_P(ToneOutputTest, AServerStoppedDuringAToneHoldsNoWait) {
  const std::size_t from = recorder_->sampleCount();
  play("MB<<<c");
  ASSERT_TRUE(device_->audible());
  ASSERT_TRUE(recorder_->waitForSound(from, 10s));
  server_->pause();
  queue_->waitTonesDone();
  play("MB<<<c");
  EXPECT_FALSE(device_->audible());
  queue_->waitTonesDone();
  server_->resume();
  finish();
  const std::size_t before = recorder_->sampleCount();
  play("MB<<<c");
  EXPECT_TRUE(device_->audible());
  finish();
  EXPECT_FALSE(tonesHeard(1, before).empty());
}

// PulseAudio may drop the start of a new stream, and so each opening begins with a silence;
// PipeWire's service does not, and the output goes without it, a way from the key to the ear.
TEST_P(ToneOutputTest, TheServerIsToldApartAndOnlyPulseAudioGetsTheLeadIn) {
  const bool pipeWire = serverKind() == SoundServerKind::pipeWire;
  PulseServiceProbe probe;
  EXPECT_EQ(probe.current(&std::getenv),
            pipeWire ? PulseService::pipeWire : PulseService::pulseAudio);
  Silence silence;
  const std::unique_ptr<ToneOutput> output = outputOf(outputKind());
  ASSERT_TRUE(output->open(silence));
  EXPECT_EQ(output->leadInSamples(), pipeWire ? 0u : kServerLeadInSamples);
  output->close();
}

INSTANTIATE_TEST_SUITE_P(Outputs, ToneOutputTest,
                         ::testing::Combine(::testing::Values(OutputKind::pulse, OutputKind::sdl),
                                            ::testing::Values(SoundServerKind::pulseAudio,
                                                              SoundServerKind::pipeWire)),
                         [](const auto& info) {
                           const char* output =
                               std::get<0>(info.param) == OutputKind::pulse ? "Protocol" : "Sdl";
                           return std::string(output) + support::nameOf(std::get<1>(info.param));
                         });

class SystemToneOutputTest : public ::testing::TestWithParam<SoundServerKind> {};

// Where a server answers on the protocol, the game's output goes straight to it and never
// loads SDL, with its fifty libraries and its slower opening.
TEST_P(SystemToneOutputTest, GoesStraightToTheServerWithoutSdl) {
  const support::SoundServer server(GetParam());
  if (!server.running()) GTEST_SKIP() << server.failure();
  const support::ClientEnvironmentHere environment(server);
  Silence silence;
  SystemToneOutput output;
  output.prepare();
  ASSERT_TRUE(output.open(silence));
  EXPECT_FALSE(output.lost());
  EXPECT_EQ(::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
  output.close();
}

INSTANTIATE_TEST_SUITE_P(Servers, SystemToneOutputTest,
                         ::testing::Values(SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                         [](const auto& info) { return support::nameOf(info.param); });

}  // namespace
}  // namespace platform
