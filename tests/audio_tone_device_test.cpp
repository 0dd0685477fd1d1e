// The tone device on an output in the test's hands: the output opens for each stretch of sound
// and closes at rest, renders every tick exact to the sample, and whatever it does (fail to
// open, open too late, stall, lose its device, run fast) the waits for tones end and the next
// stretch of sound tries it again.
#include "platform/audio/audio_tone_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/tone_queue.h"
#include "platform/audio/real_time_thread.h"
#include "platform/tone_renderer.h"
#include "support/sample_runs.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the test tells the output to do, and what it did; shared with the output, which the
// device owns.
struct OutputControl {
  std::mutex mutex;
  std::condition_variable changed;
  bool failOpen = false;
  bool holdOpen = false;  // open() waits until this is false again
  bool stalled = false;   // asks for no samples
  bool lost = false;
  double speed = 1;  // its clock against the steady clock
  std::vector<std::int16_t> samples;
  std::size_t leadIn = 480;  // samples of silence each opening begins with
  int opens = 0;
  int prepares = 0;
  bool preparedWhileOpen = false;
  bool destroyed = false;

  void set(bool OutputControl::*flag, bool value) {
    {
      const std::lock_guard lock(mutex);
      this->*flag = value;
    }
    changed.notify_all();
  }
  std::vector<std::int16_t> heard() {
    const std::lock_guard lock(mutex);
    return samples;
  }
};

// Asks for 512 samples at a time from a thread of its own, at its speed on the steady clock.
class FakeOutput : public ToneOutput {
 public:
  static constexpr std::size_t kBuffer = 512;

  explicit FakeOutput(std::shared_ptr<OutputControl> control) : control_(std::move(control)) {}
  ~FakeOutput() override {
    close();
    control_->set(&OutputControl::destroyed, true);
  }

  bool open(Listener& listener) override {
    std::unique_lock lock(control_->mutex);
    control_->changed.wait(lock, [&] { return !control_->holdOpen; });
    if (control_->failOpen) return false;
    ++control_->opens;
    closing_ = false;
    thread_ = std::thread([this, &listener] { askForSamples(listener); });
    return true;
  }
  void close() override {
    {
      const std::lock_guard lock(control_->mutex);
      closing_ = true;
    }
    control_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool lost() override {
    const std::lock_guard lock(control_->mutex);
    return control_->lost;
  }
  void prepare() override {
    {
      const std::lock_guard lock(control_->mutex);
      ++control_->prepares;
      control_->preparedWhileOpen = control_->preparedWhileOpen || thread_.joinable();
    }
    control_->changed.notify_all();
  }
  std::size_t leadInSamples() const override {
    const std::lock_guard lock(control_->mutex);
    return control_->leadIn;
  }

 private:
  // In real time, as the outputs' own threads run where they may: a busy machine must not keep
  // it from asking in time, or the device rightly judges it stalled and the tone comes out
  // short.
  void askForSamples(Listener& listener) {
    scheduleThisThreadInRealTime();
    const Clock::time_point start = Clock::now();
    std::vector<std::int16_t> buffer(kBuffer);
    for (std::uint64_t asked = 0;;) {
      {
        std::unique_lock lock(control_->mutex);
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(asked) / 48000 / control_->speed));
        control_->changed.wait_until(lock, due, [&] { return closing_; });
        if (closing_) return;
        if (Clock::now() < due) continue;
        if (control_->stalled) {
          control_->changed.wait(lock, [&] { return closing_ || !control_->stalled; });
          continue;
        }
      }
      listener.fill(buffer.data(), buffer.size());
      asked += kBuffer;
      const std::lock_guard lock(control_->mutex);
      control_->samples.insert(control_->samples.end(), buffer.begin(), buffer.end());
    }
  }

  std::shared_ptr<OutputControl> control_;
  bool closing_ = false;  // under control_->mutex
  std::thread thread_;
};

class AudioToneDeviceTest : public ::testing::Test {
 protected:
  AudioToneDevice& device() {
    if (!device_) {
      device_ = std::make_unique<AudioToneDevice>(std::make_unique<FakeOutput>(control_), limits_);
      queue_ = std::make_unique<console::ToneQueue>(*device_);
    }
    return *device_;
  }
  console::ToneQueue& queue() {
    device();
    return *queue_;
  }
  void queueTone(std::uint16_t divisor, std::uint32_t soundTicks, std::uint16_t silentTicks) {
    queue().queueTone(divisor, soundTicks, silentTicks, console::Where::current());
  }
  // Lets everything queued sound, the machinery rest and the output close.
  void finishStretch() {
    queue().waitTonesDone();
    device().waitUntil([&] { return queue().resting(); });
    device().waitForOutputSettled();
  }

  std::shared_ptr<OutputControl> control_ = std::make_shared<OutputControl>();
  AudioToneDevice::Limits limits_;
  std::unique_ptr<AudioToneDevice> device_;
  std::unique_ptr<console::ToneQueue> queue_;
};

TEST_F(AudioToneDeviceTest, TheTonesSoundFromTheirFirstTickExactToTheSample) {
  queueTone(1000, 30, 10);
  EXPECT_TRUE(device().audible());
  queueTone(2000, 20, 0);
  finishStretch();

  const std::vector<std::int16_t> samples = control_->heard();
  const std::vector<support::SampleRun> tones = support::tonesOf(samples);
  ASSERT_EQ(tones.size(), 2u);
  // 30 ticks of tone, 10 of silence, then 20 of the next tone, on the tick grid to the sample.
  EXPECT_TRUE(support::tickMatching({{30, tones[0].length()},
                                     {40, tones[1].start - tones[0].start},
                                     {60, tones[1].end - tones[0].start}}))
      << tones[0].length() << " " << tones[1].start - tones[0].start;
  EXPECT_NEAR(support::squareWaveOf(samples, tones[0]).meanPeriod(), 1000 * 48000.0 / 1193182,
              0.05);
  EXPECT_NEAR(support::squareWaveOf(samples, tones[1]).meanPeriod(), 2000 * 48000.0 / 1193182,
              0.05);
}

// A wait longer than the ticks the device keeps for the output runs ahead as far as they reach
// and goes on as the output takes them: the tone is heard whole.
TEST_F(AudioToneDeviceTest, AToneLongerThanTheKeptTicksSoundsWhole) {
  queueTone(1000, 1500, 10);
  ASSERT_TRUE(device().audible());
  queue().waitForegroundDone();
  finishStretch();
  const std::vector<support::SampleRun> tones = support::tonesOf(control_->heard());
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_TRUE(support::tickMatching({{1500, tones[0].length()}})) << tones[0].length();
}

// The first tick sounds right after the output's lead-in of silence, whatever its length.
TEST_F(AudioToneDeviceTest, TheFirstTickSoundsRightAfterTheOutputsLeadIn) {
  for (const std::size_t leadIn : {std::size_t{0}, std::size_t{480}, std::size_t{1000}}) {
    control_ = std::make_shared<OutputControl>();
    control_->leadIn = leadIn;
    queue_.reset();
    device_.reset();
    queueTone(1000, 30, 0);
    finishStretch();
    const std::vector<support::SampleRun> tones = support::tonesOf(control_->heard());
    ASSERT_EQ(tones.size(), 1u) << "lead-in " << leadIn;
    EXPECT_EQ(tones[0].start, leadIn);
  }
}

// A while after the start, with nothing to sound, the output loads what it needs, once.
TEST_F(AudioToneDeviceTest, TheOutputIsPreparedOnceWhileNothingSounds) {
  device();
  {
    std::unique_lock lock(control_->mutex);
    ASSERT_TRUE(control_->changed.wait_for(lock, 60s, [&] { return control_->prepares > 0; }));
    EXPECT_EQ(control_->opens, 0);
  }
  queueTone(1000, 20, 5);
  finishStretch();
  const std::lock_guard lock(control_->mutex);
  EXPECT_EQ(control_->prepares, 1);
  EXPECT_FALSE(control_->preparedWhileOpen);
}

TEST_F(AudioToneDeviceTest, TheOutputOpensForEachStretchOfSoundAndClosesAtRest) {
  device();
  EXPECT_FALSE(device().record().outputOpen);
  queueTone(1000, 20, 5);
  finishStretch();
  EXPECT_FALSE(device().record().outputOpen);
  queueTone(1000, 20, 5);
  EXPECT_TRUE(device().audible());
  finishStretch();
  const AudioToneDevice::Record record = device().record();
  EXPECT_EQ(record.stretches, 2u);
  EXPECT_EQ(record.heardStretches, 2u);
  EXPECT_EQ(record.opens, 2u);
  EXPECT_EQ(record.closes, 2u);
  EXPECT_FALSE(record.outputOpen);
  EXPECT_EQ(support::tonesOf(control_->heard()).size(), 2u);
}

TEST_F(AudioToneDeviceTest, AnOutputThatCannotOpenLeavesTheTonesUnheardAndIsTriedAgain) {
  control_->set(&OutputControl::failOpen, true);
  queueTone(1000, 20, 5);
  EXPECT_FALSE(device().audible());
  finishStretch();
  control_->set(&OutputControl::failOpen, false);
  queueTone(1000, 20, 5);
  EXPECT_TRUE(device().audible());
  finishStretch();
  EXPECT_EQ(device().record().failedOpens, 1u);
  EXPECT_EQ(device().record().opens, 1u);
}

// An output that opens only after the patience (a sound server too busy to answer) leaves the
// stretch unheard; once it has opened it is closed again, and the next stretch uses it.
TEST_F(AudioToneDeviceTest, AnOutputOpenedTooLateIsClosedAndTriedAgain) {
  limits_.patience = 20ms;
  control_->set(&OutputControl::holdOpen, true);
  queueTone(1000, 100, 5);
  EXPECT_FALSE(device().audible());
  control_->set(&OutputControl::holdOpen, false);
  finishStretch();
  EXPECT_FALSE(device().record().outputOpen);
  queueTone(1000, 20, 5);
  EXPECT_TRUE(device().audible());
  finishStretch();
}

TEST_F(AudioToneDeviceTest, AStalledOutputHoldsNoWaitAndTheNextStretchTriesItAgain) {
  queueTone(1000, 300, 5);
  ASSERT_TRUE(device().audible());
  control_->set(&OutputControl::stalled, true);
  // 300 ticks: half a second, most of it with the output stalled.
  queue().waitForegroundDone();
  queueTone(1000, 20, 5);
  EXPECT_FALSE(device().audible());
  queue().waitTonesDone();
  control_->set(&OutputControl::stalled, false);
  finishStretch();
  queueTone(1000, 20, 5);
  EXPECT_TRUE(device().audible());
  finishStretch();
}

TEST_F(AudioToneDeviceTest, AnOutputThatLosesItsDeviceOrRunsFastLeavesTheStretchUnheard) {
  // A drift shows only over time: those tones last two seconds.
  struct Case {
    const char* what;
    bool lost;
    double speed;
    std::uint32_t ticks;
  } const cases[] = {
      {"lost", true, 1, 300}, {"5 % fast", false, 1.05, 1200}, {"5 % slow", false, 0.95, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    queueTone(1000, c.ticks, 5);
    ASSERT_TRUE(device().audible());
    {
      const std::lock_guard lock(control_->mutex);
      control_->lost = c.lost;
      control_->speed = c.speed;
    }
    queue().waitForegroundDone();
    queueTone(1000, 20, 5);
    EXPECT_FALSE(device().audible());
    finishStretch();
    {
      const std::lock_guard lock(control_->mutex);
      control_->lost = false;
      control_->speed = 1;
    }
    queueTone(1000, 20, 5);
    EXPECT_TRUE(device().audible());
    finishStretch();
  }
}

TEST(AudioToneDeviceWithoutOutput, TheTonesKeepTheirTicksUnheard) {
  AudioToneDevice device(nullptr);
  console::ToneQueue queue(device);
  queue.queueTone(1000, 30, 10, console::Where::current());
  EXPECT_FALSE(device.audible());
  queue.waitForegroundDone();
  EXPECT_GE(device.record().ticksRun, 20u);
  queue.waitTonesDone();
  EXPECT_GE(device.record().ticksRun, 40u);
  device.waitUntil([&] { return queue.resting(); });
  EXPECT_LE(device.record().ticksRun, 40u + 64 + 1);
}

// An output that hangs in opening (a stopped sound server) does not hold the device's end: it
// is left to return on its own, and the device's parts stay with it until then.
TEST(AudioToneDeviceEnd, AnOutputHangingInOpenIsLeftToFinishOnItsOwn) {
  auto control = std::make_shared<OutputControl>();
  control->set(&OutputControl::holdOpen, true);
  {
    AudioToneDevice device(std::make_unique<FakeOutput>(control),
                           AudioToneDevice::Limits{.patience = 10ms});
    console::ToneQueue queue(device);
    queue.queueTone(1000, 20, 5, console::Where::current());
    EXPECT_FALSE(device.audible());
    queue.waitTonesDone();
  }
  EXPECT_FALSE(control->destroyed);
  control->set(&OutputControl::holdOpen, false);
  std::unique_lock lock(control->mutex);
  EXPECT_TRUE(control->changed.wait_for(lock, 30s, [&] { return control->destroyed; }));
}

}  // namespace
}  // namespace platform
