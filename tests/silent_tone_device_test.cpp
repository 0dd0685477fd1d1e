// The stand-in device in real time: the same ticks as an audio output, and every wait ends.
#include "platform/audio/silent_tone_device.h"

#include <gtest/gtest.h>

#include "console/tone_player.h"
#include "console/tone_queue.h"

namespace platform {
namespace {

TEST(SilentToneDeviceTest, TheWarningsRunTheirTicksAndTheWaitsEnd) {
  SilentToneDevice device;
  EXPECT_FALSE(device.audible());
  console::ToneQueue queue(device);
  console::TonePlayer player(queue);
  player.playTune("<<<c", console::Where::current());
  // The foreground call returns on the 245th tick of the tone, which began on the first.
  EXPECT_GE(device.ticksRun(), 246u);
  queue.waitTonesDone();
  EXPECT_GE(device.ticksRun(), 1u + 255 + 36);
  device.waitUntil([&] { return queue.resting(); });
  EXPECT_LE(device.ticksRun(), 1u + 255 + 36 + 64);
  // From rest the next string starts the machinery again.
  player.playTune("MB<<<c", console::Where::current());
  queue.waitTonesDone();
  EXPECT_NE(queue.state(), console::TonePlayerState::playing);
}

}  // namespace
}  // namespace platform
