// The device that opens the audio output in the background: the start never waits for it,
// the first tone waits a little at most, and a late output takes over at the next rest.
#include "platform/audio/opening_tone_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "console/tone_queue.h"
#include "support/simulated_tone_device.h"
#include "support/virtual_clock.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using support::SimulatedToneDevice;
using support::ToneSegment;

// An output that opens when the test lets it.
class HeldBackOutput {
 public:
  OpeningToneDevice::OutputOpener opener() {
    return [this]() -> std::unique_ptr<console::ToneDevice> {
      release_.get_future().wait();
      return std::move(prepared_);
    };
  }
  void letOpen() { release_.set_value(); }
  SimulatedToneDevice& device() { return device_; }

 private:
  support::VirtualClock clock_;
  std::unique_ptr<SimulatedToneDevice> prepared_ = std::make_unique<SimulatedToneDevice>(clock_);
  SimulatedToneDevice& device_ = *prepared_;
  std::promise<void> release_;
};

void queueTone(console::ToneQueue& queue, std::uint16_t divisor) {
  queue.queueTone(divisor, 10, 0, console::Where::current());
}

TEST(OpeningToneDeviceTest, TheStartDoesNotWaitAndTheFirstToneSoundsOnTheOutput) {
  HeldBackOutput output;
  OpeningToneDevice device(output.opener(), 10s);
  console::ToneQueue queue(device);
  // What the start of a run does, with the output still opening.
  queue.stopTones();
  queue.waitTonesDone();
  EXPECT_EQ(queue.state(), console::TonePlayerState::atRest);
  output.letOpen();
  queueTone(queue, 1000);
  EXPECT_TRUE(device.audible());
  queue.waitTonesDone();
  EXPECT_EQ(output.device().tones(), (std::vector<ToneSegment>{{1000, 1, 11}}));
}

TEST(OpeningToneDeviceTest, WithoutAnOutputTheSilentStandInKeepsTheTicks) {
  OpeningToneDevice device([] { return std::unique_ptr<console::ToneDevice>(); }, 10s);
  console::ToneQueue queue(device);
  EXPECT_FALSE(device.waitForOpening());
  EXPECT_FALSE(device.audible());
  queueTone(queue, 1000);
  queue.waitTonesDone();
  EXPECT_NE(queue.state(), console::TonePlayerState::playing);
}

TEST(OpeningToneDeviceTest, AnOutputOpenedLateTakesOverAtTheNextRest) {
  HeldBackOutput output;
  OpeningToneDevice device(output.opener(), 0ms);
  console::ToneQueue queue(device);
  // No output yet: the tone goes to the stand-in, and lasts far longer than this test.
  queue.queueTone(1000, 50000, 0, console::Where::current());
  EXPECT_FALSE(device.audible());
  output.letOpen();
  ASSERT_TRUE(device.waitForOpening());
  queueTone(queue, 2000);  // still playing: the stand-in goes on
  EXPECT_EQ(queue.state(), console::TonePlayerState::playing);
  queue.stopTones();
  queueTone(queue, 3000);  // from rest: on the output
  queue.waitTonesDone();
  EXPECT_EQ(output.device().tones(), (std::vector<ToneSegment>{{3000, 1, 11}}));
}

}  // namespace
}  // namespace platform
