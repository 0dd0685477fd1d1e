// The window's tone device: while the game waits for a tone, the window's events are handled
// every few milliseconds, the tone still sounds as long, and a close ends the wait.
#include "platform/window/pumping_tone_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "support/simulated_machine.h"
#include "support/simulated_tone_device.h"

namespace platform {
namespace {

using support::Micros;

struct Closed {};

class PumpingToneDeviceTest : public ::testing::Test {
 protected:
  support::VirtualClock clock_;
  support::SimulatedClock machineClock_{clock_};
  support::SimulatedToneDevice tones_{clock_};
  std::vector<Micros> pumps_;
  int closeAtPump_ = 0;  // 0: never
  PumpingToneDevice device_{tones_, machineClock_, [this] {
                              pumps_.push_back(clock_.now());
                              if (static_cast<int>(pumps_.size()) == closeAtPump_) throw Closed{};
                            }};
};

TEST_F(PumpingToneDeviceTest, AForegroundToneIsWaitedForWithThePumpRunEveryInterval) {
  {
    console::ToneQueue queue(device_);
    console::TonePlayer player(queue);
    player.playTune("<<<c", console::Where::current());  // 255 ticks, 0.44 s, in the foreground
    queue.waitTonesDone();
  }
  ASSERT_EQ(tones_.tones().size(), 1u);
  EXPECT_EQ(tones_.tones()[0].ticks(), 255u);
  // 0.44 s of waiting, broken every 20 ms, each break within a tick (1.7 ms) of its time;
  // the interval starts again with each of the queue's waits (the tone's, then its end's).
  constexpr Micros kTick{1717};
  ASSERT_GE(pumps_.size(), 20u);
  for (std::size_t i = 1; i < pumps_.size(); ++i) {
    EXPECT_GE(pumps_[i] - pumps_[i - 1], PumpingToneDevice::kPumpInterval);
    EXPECT_LE(pumps_[i] - pumps_[i - 1], 2 * PumpingToneDevice::kPumpInterval + kTick);
  }
}

TEST_F(PumpingToneDeviceTest, APumpThatThrowsEndsTheWaitAndTheQueueStillComesApartCleanly) {
  closeAtPump_ = 3;
  console::ToneQueue queue(device_);
  console::TonePlayer player(queue);
  EXPECT_THROW(player.playTune("<<<c", console::Where::current()), Closed);
  EXPECT_EQ(pumps_.size(), 3u);
  EXPECT_LT(clock_.now(), Micros{70'000});
}

TEST_F(PumpingToneDeviceTest, NoPumpWhenNothingIsWaitedFor) {
  console::ToneQueue queue(device_);
  queue.waitTonesDone();
  EXPECT_TRUE(pumps_.empty());
}

}  // namespace
}  // namespace platform
