// Midnight, when the time of day falls back to 0: a countdown that runs across it counts every
// second and ends on time, and a warning tone that sounds across it keeps its length, on the
// simulated machine.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/clock.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

constexpr Micros kDay{console::kMicrosPerDay};
// One tick of the time-of-day clock, 65536 / 1193180 s, rounded up.
constexpr Micros kClockTick{54'926};
// One tone tick, 2048 / 1193182 s, rounded up.
constexpr Micros kToneTick{1'717};
// A warning: 255 ticks of tone, and the foreground wait returns with 10 of them still to sound.
constexpr std::uint64_t kWarningTicks = 255;
constexpr std::uint64_t kWarningReturnsAfter = 245;

// Thrown by the clock once a run has gone on far longer than its script: a countdown that
// never ends fails the test instead of hanging it.
struct RanTooLong : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void stopAfter(SimulatedMachine& machine, Micros limit) {
  machine.clock.addListener([limit](Micros now) {
    if (now > limit) throw RanTooLong("still running at " + std::to_string(now.count()) + " us");
  });
}

// Virtual time 0 falls `beforeMidnight` ahead of midnight.
void startBeforeMidnight(SimulatedMachine& machine, Micros beforeMidnight) {
  machine.clock.setMidnightOffset(static_cast<std::uint64_t>((kDay - beforeMidnight).count()));
}

Micros timeOfDay(Micros offset, Micros at) {
  return (offset + at) % kDay;
}

std::string status(int seconds) {
  return "HAI  " + std::to_string(seconds) + " ";
}

// The values the status line showed, in order, each once.
std::vector<int> statusValues(const SimulatedMachine& machine) {
  std::vector<int> values;
  for (const std::string& row : machine.rowHistory(4)) {
    for (int seconds = 0; seconds <= 50; ++seconds) {
      if (row == rowWith({{8, status(seconds) + "  SECONDI PER RISPONDERE."}})) {
        values.push_back(seconds);
      }
    }
  }
  return values;
}

const std::string kTimeUp = "Mi dispiace,il tempo e' scaduto.";

struct MidnightCountdown {
  const char* name;
  int level;
  Micros beforeMidnight;  // when the countdown starts
  friend void PrintTo(const MidnightCountdown& c, std::ostream* out) { *out << c.name; }
};

class CountdownAcrossMidnight : public testing::TestWithParam<MidnightCountdown> {};

// Every value shows as the clock's whole second changes, the change at midnight included, and
// the time-out comes with the last one.
TEST_P(CountdownAcrossMidnight, ShowsEverySecondAndTimesOutOnTime) {
  const MidnightCountdown& c = GetParam();
  const int seconds = 5 * c.level + 5;
  const Micros offset = kDay - c.beforeMidnight;
  const Micros allOver = std::chrono::seconds(seconds + 2);
  SimulatedMachine machine;
  startBeforeMidnight(machine, c.beforeMidnight);
  stopAfter(machine, std::chrono::minutes(10));
  chooseAndStart(machine, kAddition, c.level);
  machine.type(allOver, "n\rn\r");

  int exitStatus = -1;
  ASSERT_NO_THROW(exitStatus = machine.runGame());
  EXPECT_EQ(exitStatus, 0);

  std::vector<int> expected;
  for (int value = seconds; value >= 0; --value) expected.push_back(value);
  EXPECT_EQ(statusValues(machine), expected);

  ASSERT_EQ(machine.firstFrameShowing(4, status(seconds)).at, 0us);
  // No start lies within a clock tick after a whole second, so the clock's reading at the
  // start has the start's whole second.
  const Micros firstSecond = offset - offset % 1s;
  for (int value = seconds - 1; value >= 0; --value) {
    const Micros shown = timeOfDay(offset, machine.firstFrameShowing(4, status(value)).at);
    const Micros wholeSecond = (firstSecond + std::chrono::seconds(seconds - value)) % kDay;
    EXPECT_GE(shown, wholeSecond) << value << " shown early";
    EXPECT_LT(shown, wholeSecond + kClockTick) << value << " shown late";
  }
  const Micros zeroShown = machine.firstFrameShowing(4, status(0)).at;
  EXPECT_GT(zeroShown, std::chrono::seconds(seconds - 1));
  EXPECT_LT(zeroShown, std::chrono::seconds(seconds) + kClockTick);

  // The time-out's warning sounds right after the last second's polls, at full length, and
  // the time-out notice follows as its foreground wait ends.
  const std::vector<ToneSegment> tones = machine.tones.tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].ticks(), kWarningTicks);
  EXPECT_LT(machine.tones.timeOfTick(tones[0].startTick) - zeroShown, 2 * kToneTick);
  EXPECT_EQ(machine.firstFrameShowing(13, kTimeUp).at,
            machine.tones.timeOfTick(tones[0].startTick + kWarningReturnsAfter));
  EXPECT_TRUE(machine.display.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CountdownAcrossMidnight,
    testing::Values(MidnightCountdown{"ThreeSecondsBefore", 1, 3'300ms},
                    MidnightCountdown{"ASecondBefore", 2, 1'250ms},
                    MidnightCountdown{"HalfASecondBefore", 0, 500ms},
                    MidnightCountdown{"InTheDaysLastTick", 0, 20ms},
                    // The last second ends at midnight: the time-out and its tone come there.
                    MidnightCountdown{"EndingAtMidnight", 0, 4'500ms},
                    MidnightCountdown{"LongestCountdown", 9, 25'400ms}),
    [](const auto& info) { return std::string(info.param.name); });

struct MidnightWarning {
  const char* name;
  std::string refusedReplies;  // typed at time 0, each answered by a warning
  std::string validReplies;    // typed later: the choices that lead to addition at level 0
  std::size_t refusals;
  int repeatedPromptRow;  // where the prompt comes again after the first warning
  Micros beforeMidnight;
  friend void PrintTo(const MidnightWarning& c, std::ostream* out) { *out << c.name; }
};

class WarningAcrossMidnight : public testing::TestWithParam<MidnightWarning> {};

// A refused reply just before midnight: the warning sounds its full length across midnight,
// the prompt comes again as it ends, and the game goes on to its end.
TEST_P(WarningAcrossMidnight, KeepsItsLengthAndTheGameGoesOn) {
  const MidnightWarning& c = GetParam();
  const Micros offset = kDay - c.beforeMidnight;
  SimulatedMachine machine;
  startBeforeMidnight(machine, c.beforeMidnight);
  stopAfter(machine, std::chrono::minutes(10));
  machine.type(0us, c.refusedReplies);
  machine.type(2s, c.validReplies + " ");  // then a time-out
  machine.type(20s, "n\rn\r");

  int exitStatus = -1;
  ASSERT_NO_THROW(exitStatus = machine.runGame());
  EXPECT_EQ(exitStatus, 0);

  const std::vector<ToneSegment> tones = machine.tones.tones();
  ASSERT_FALSE(tones.empty());
  const ToneSegment& first = tones.front();
  EXPECT_EQ(first.divisor, kFirstWarning);
  EXPECT_EQ(first.ticks(), kWarningTicks);
  EXPECT_LT(offset + machine.tones.timeOfTick(first.startTick), kDay) << "starts before midnight";
  EXPECT_GT(offset + machine.tones.timeOfTick(first.endTick), kDay) << "ends after midnight";
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].divisor, kLaterWarning) << "warning " << i;
    EXPECT_EQ(tones[i].ticks(), kWarningTicks) << "warning " << i;
    EXPECT_GE(tones[i].startTick, tones[i - 1].endTick + 36) << "the silence after each warning";
  }
  // One warning for each refused reply and one for the time-out.
  EXPECT_EQ(tones.size(), c.refusals + 1);

  // The prompt comes again as the first warning's foreground wait ends.
  const Frame& again = machine.firstFrameShowing(c.repeatedPromptRow, "? ");
  EXPECT_EQ(again.at, machine.tones.timeOfTick(first.startTick + kWarningReturnsAfter));
  EXPECT_TRUE(machine.showed(13, kTimeUp));
  EXPECT_EQ(machine.row(9), rowWith({{16, "0"}})) << "the final score";
  EXPECT_TRUE(machine.display.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WarningAcrossMidnight,
    testing::Values(MidnightWarning{"FifthOfASecondBefore", "5\r", "1\r0\r", 1, 9, 200ms},
                    MidnightWarning{"JustBefore", "\r", "1\r0\r", 1, 9, 3ms},
                    MidnightWarning{"EndingJustAfter", "0\r", "1\r0\r", 1, 9, 430ms},
                    MidnightWarning{"TwoInARow", "9\r\r", "1\r0\r", 2, 9, 300ms},
                    MidnightWarning{"AtTheLevel", "1\r10\r", "0\r", 1, 10, 100ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
