#include "console/tone_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/simulated_tone_device.h"
#include "support/virtual_clock.h"

namespace console {
namespace {

using support::SimulatedToneDevice;
using support::ToneSegment;
using support::VirtualClock;

class ToneQueueTest : public ::testing::Test {
 protected:
  void queue(std::uint16_t divisor, std::uint32_t soundTicks, std::uint16_t silentTicks) {
    queue_.queueTone(divisor, soundTicks, silentTicks, Where::current());
  }
  // Runs ticks one at a time until the machinery is at rest; returns the tick it came to rest.
  std::uint64_t runUntilRest() {
    while (queue_.state() != TonePlayerState::atRest) device_.runTicks(1);
    return device_.ticks();
  }

  VirtualClock clock_;
  SimulatedToneDevice device_{clock_};
  ToneQueue queue_{device_};
};

TEST_F(ToneQueueTest, AtRestTheWaitsReturnAtOnceAndTheStopChangesNothing) {
  EXPECT_EQ(queue_.state(), TonePlayerState::atRest);
  queue_.waitTonesDone();
  queue_.waitForegroundDone();
  queue_.stopTones();
  EXPECT_EQ(device_.ticks(), 0u);
  EXPECT_EQ(queue_.state(), TonePlayerState::atRest);
  EXPECT_EQ(queue_.speakerDivisor(), 0);
}

TEST_F(ToneQueueTest, AnEntrySoundsFromTheNextTickThenFallsSilentThenIdles) {
  queue(9039, 255, 36);
  EXPECT_EQ(queue_.state(), TonePlayerState::playing);
  queue_.waitTonesDone();
  EXPECT_EQ(device_.ticks(), 1u + 255 + 36);
  EXPECT_EQ(queue_.state(), TonePlayerState::idle);
  const std::vector<ToneSegment> expected = {
      {kSilenceDivisor, 0, 1}, {9039, 1, 256}, {kSilenceDivisor, 256, 292}};
  EXPECT_EQ(device_.segments(), expected);
}

TEST_F(ToneQueueTest, EntriesFollowOneAnotherWithoutAGap) {
  queue(1000, 10, 5);
  queue(2000, 20, 0);
  queue(3000, 7, 3);
  queue_.waitTonesDone();
  const std::vector<ToneSegment> expected = {{1000, 1, 11}, {2000, 16, 36}, {3000, 36, 43}};
  EXPECT_EQ(device_.tones(), expected);
  EXPECT_EQ(device_.ticks(), 46u);
}

TEST_F(ToneQueueTest, DivisorsBelowTheSilenceDivisorAreRaisedToIt) {
  queue(20, 5, 0);
  queue(0, 5, 0);
  queue(1000, 5, 0);
  queue_.waitTonesDone();
  const std::vector<ToneSegment> expected = {{kSilenceDivisor, 0, 11}, {1000, 11, 16}};
  auto segments = device_.segments();
  segments.resize(expected.size());
  EXPECT_EQ(segments, expected);
}

// A phase of no ticks is passed over in the tick that reaches it: counted down from 0 it
// would hold the queue for 65,536 ticks.
TEST_F(ToneQueueTest, PhasesOfNoTicksArePassedOver) {
  queue(1000, 10, 0);  // no silence after it, as legato notes have
  queue(2000, 0, 0);   // nothing at all
  queue(3000, 0, 4);   // silence only
  queue(4000, 10, 0);
  queue_.waitTonesDone();
  const std::vector<ToneSegment> expected = {
      {kSilenceDivisor, 0, 1}, {1000, 1, 11}, {kSilenceDivisor, 11, 15}, {4000, 15, 25}};
  auto segments = device_.segments();
  segments.resize(expected.size());
  EXPECT_EQ(segments, expected);
  EXPECT_EQ(device_.ticks(), 25u);
}

TEST_F(ToneQueueTest, SoundingPartsBeyondSixteenBitsLastTheirWholeLength) {
  for (const std::uint32_t soundTicks : {65535u, 65536u, 65537u, 131072u + 7u}) {
    SCOPED_TRACE(soundTicks);
    const std::uint64_t start = device_.ticks() + 1;
    queue(1000, soundTicks, 2);
    queue_.waitTonesDone();
    ASSERT_FALSE(device_.tones().empty());
    EXPECT_EQ(device_.tones().back(), (ToneSegment{1000, start, start + soundTicks}));
    EXPECT_EQ(device_.ticks(), start + soundTicks + 2);
  }
}

TEST_F(ToneQueueTest, TheForegroundWaitEndsWithTenTicksOfTheLastPhaseLeft) {
  struct Case {
    std::uint32_t soundTicks;
    std::uint16_t silentTicks;
    std::uint64_t returnTick;  // the tone starts at tick 1
  } const cases[] = {
      {255, 36, 1 + 245},           // the game's warning
      {11, 36, 2},                  // one tick past the slack
      {10, 36, 1},                  // within the slack as soon as it is taken
      {65536 + 100, 0, 1 + 65626},  // the high part counts: not 10 ticks after the low part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soundTicks);
    VirtualClock clock;
    SimulatedToneDevice device(clock);
    ToneQueue queue(device);
    queue.queueTone(1000, c.soundTicks, c.silentTicks, Where::current());
    queue.waitForegroundDone();
    EXPECT_EQ(device.ticks(), c.returnTick);
    EXPECT_EQ(queue.state(), TonePlayerState::playing);
    EXPECT_EQ(queue.speakerDivisor(), 1000) << "the tone sounds on after the return";
  }
}

TEST_F(ToneQueueTest, TheForegroundWaitWaitsForEveryWaitingEntry) {
  queue(1000, 50, 5);
  queue(2000, 50, 5);
  queue_.waitForegroundDone();
  EXPECT_EQ(device_.ticks(), 56u + 40);
}

TEST_F(ToneQueueTest, AFullQueueHoldsTheCallerUntilRoomIsFree) {
  std::vector<std::uint64_t> returnTicks;
  for (int i = 0; i < 40; ++i) {
    queue(static_cast<std::uint16_t>(1000 + i), 10, 0);
    returnTicks.push_back(device_.ticks());
  }
  // The first 32 wait beside nothing; each later one waits for the tick that takes an entry.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(returnTicks[i], 0u) << i;
  for (int i = 32; i < 40; ++i) EXPECT_EQ(returnTicks[i], 1u + 10 * (i - 32)) << i;
  queue_.waitTonesDone();
  const auto tones = device_.tones();
  ASSERT_EQ(tones.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(tones[i], (ToneSegment{static_cast<std::uint16_t>(1000 + i),
                                     1u + 10u * static_cast<unsigned>(i),
                                     11u + 10u * static_cast<unsigned>(i)}));
  }
}

// The idle countdown steps on every 32nd tick of the machinery, twice, so the rest comes 33
// to 64 ticks after the last sound, whatever its phase against those steps.
TEST_F(ToneQueueTest, IdleLastsThirtyThreeToSixtyFourTicksThenRests) {
  std::vector<std::uint64_t> idleTicks;
  for (std::uint32_t soundTicks = 1; soundTicks <= 64; ++soundTicks) {
    VirtualClock clock;
    SimulatedToneDevice device(clock);
    ToneQueue queue(device);
    queue.queueTone(1000, soundTicks, 0, Where::current());
    queue.waitTonesDone();
    const std::uint64_t lastSoundEnded = device.ticks();
    while (queue.state() == TonePlayerState::idle) device.runTicks(1);
    EXPECT_EQ(queue.state(), TonePlayerState::atRest);
    EXPECT_EQ(queue.speakerDivisor(), 0);
    idleTicks.push_back(device.ticks() - lastSoundEnded);
  }
  EXPECT_EQ(*std::min_element(idleTicks.begin(), idleTicks.end()), 33u);
  EXPECT_EQ(*std::max_element(idleTicks.begin(), idleTicks.end()), 64u);
}

TEST_F(ToneQueueTest, AnEntryQueuedWhileIdleStartsOnTheNextTick) {
  queue(1000, 10, 0);
  queue_.waitTonesDone();
  device_.runTicks(20);
  ASSERT_EQ(queue_.state(), TonePlayerState::idle);
  const std::uint64_t queuedAt = device_.ticks();
  queue(2000, 10, 0);
  queue_.waitTonesDone();
  ASSERT_FALSE(device_.tones().empty());
  EXPECT_EQ(device_.tones().back(), (ToneSegment{2000, queuedAt + 1, queuedAt + 11}));
}

TEST_F(ToneQueueTest, TheMachineryStartsAgainAfterRest) {
  queue(1000, 10, 0);
  queue_.waitTonesDone();
  const std::uint64_t restedAt = runUntilRest();
  device_.runTicks(100);
  queue(2000, 10, 0);
  queue_.waitTonesDone();
  ASSERT_FALSE(device_.tones().empty());
  EXPECT_EQ(device_.tones().back(), (ToneSegment{2000, restedAt + 101, restedAt + 111}));
}

// Runs ticks on the device before every critical section, as the output may between any two
// of them.
class TicksBetweenSectionsDevice : public ToneDevice {
 public:
  explicit TicksBetweenSectionsDevice(SimulatedToneDevice& device) : device_(device) {}
  void attach(ToneTicker& ticker) override { device_.attach(ticker); }
  void detach() override { device_.detach(); }
  void withTickHeld(const std::function<void()>& action) override {
    device_.runTicks(ticksBefore);
    device_.withTickHeld(action);
  }
  bool waitUntil(const std::function<bool()>& done, Micros deadline) override {
    return device_.waitUntil(done, deadline);
  }
  bool audible() const override { return true; }

  std::uint64_t ticksBefore = 0;

 private:
  SimulatedToneDevice& device_;
};

// Whichever tick falls between the sections of a queueing call, one of them bringing the
// machinery to rest, the entry sounds and the wait for it ends.
TEST(ToneQueueRaceTest, AnEntryQueuedAsTheMachineryComesToRestStillSounds) {
  for (std::uint64_t ticksBeforeRest = 1; ticksBeforeRest <= 4; ++ticksBeforeRest) {
    for (std::uint64_t ticksBefore = 1; ticksBefore <= 2; ++ticksBefore) {
      SCOPED_TRACE(testing::Message() << ticksBeforeRest << " ticks before the rest, "
                                      << ticksBefore << " before each section");
      VirtualClock clock;
      SimulatedToneDevice simulated(clock);
      TicksBetweenSectionsDevice device(simulated);
      ToneQueue queue(device);
      queue.queueTone(1000, 31, 0, Where::current());  // runs dry on tick 32: rest on tick 96
      queue.waitTonesDone();
      simulated.runTicks(96 - ticksBeforeRest - simulated.ticks());
      ASSERT_EQ(queue.state(), TonePlayerState::idle);
      device.ticksBefore = ticksBefore;
      queue.queueTone(2000, 10, 0, Where::current());
      device.ticksBefore = 0;
      queue.waitTonesDone();
      ASSERT_EQ(simulated.tones().size(), 2u);
      EXPECT_EQ(simulated.tones().back().divisor, 2000);
      EXPECT_EQ(simulated.tones().back().ticks(), 10u);
    }
  }
}

TEST_F(ToneQueueTest, StopSilencesAtOnceAndDropsWhatWaits) {
  queue(1000, 100, 0);
  queue(2000, 100, 0);
  device_.runTicks(50);
  queue_.stopTones();
  EXPECT_EQ(queue_.state(), TonePlayerState::atRest);
  EXPECT_EQ(queue_.speakerDivisor(), 0);
  device_.runTicks(300);
  queue_.waitTonesDone();
  EXPECT_EQ(device_.tones(), (std::vector<ToneSegment>{{1000, 1, 50}}));
}

}  // namespace
}  // namespace console
