// The timed answer entry: the countdown and its status line, and the keys that build the
// answer, on the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "quiz/game.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

std::string statusRow(int seconds) {
  return rowWith({{8, "HAI  " + std::to_string(seconds) + "   SECONDI PER RISPONDERE."}});
}

// The values the status line showed, in order, each once it was written whole.
std::vector<int> statusValues(const SimulatedMachine& machine) {
  std::vector<int> values;
  for (const std::string& row : machine.rowHistory(4)) {
    for (int seconds = 0; seconds <= 50; ++seconds) {
      if (row == statusRow(seconds)) values.push_back(seconds);
    }
  }
  return values;
}

TEST(Countdown, AtLevelZeroShowsFiveToZeroThenTimesOut) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 0);
  machine.runUntilKeysRunOut();

  EXPECT_EQ(statusValues(machine), (std::vector<int>{5, 4, 3, 2, 1, 0}));
  const Micros five = machine.firstFrameShowing(4, "HAI  5 ").at;
  const Micros zero = machine.firstFrameShowing(4, "HAI  0 ").at;
  EXPECT_GT(zero - five, 4s) << "each second after the first lasts a whole second";
  EXPECT_LE(zero - five, 5s) << "the first second is cut at the clock's next whole second";
  EXPECT_EQ(machine.row(13), rowWith({{35, "Mi dispiace,il tempo e' scaduto."}}));
  EXPECT_EQ(warningDivisors(machine), std::vector<int>{kFirstWarning});
}

TEST(Countdown, AtLevelNineStartsAtFifty) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 9);
  machine.runUntilKeysRunOut();

  const std::vector<int> values = statusValues(machine);
  ASSERT_EQ(values.size(), 51u);
  EXPECT_EQ(values.front(), 50);
  EXPECT_EQ(values.back(), 0);
}

// Between its seconds the countdown sleeps until the clock's whole second can change, not at
// every tick of the clock: with nothing typed, at most two waits a second.
TEST(Countdown, SleepsUntilTheClocksSecondCanChange) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 9);
  machine.runUntilKeysRunOut();

  const Micros first = machine.firstFrameShowing(4, "HAI  50 ").at;
  const Micros last = machine.firstFrameShowing(4, "HAI  0 ").at;
  const auto waits = std::count_if(machine.keys.waits().begin(), machine.keys.waits().end(),
                                   [&](Micros at) { return at >= first && at < last; });
  EXPECT_GE(waits, 50);
  EXPECT_LE(waits, 2 * 50);
}

TEST(Countdown, FromTenToNineLeavesNoStrayCharacter) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 1);
  machine.runUntilKeysRunOut();

  const std::vector<std::string> rows = machine.rowHistory(4);
  EXPECT_NE(std::find(rows.begin(), rows.end(), statusRow(10)), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), statusRow(9)), rows.end());
}

// A question whose result is 42, so that the verdict tells what was submitted.
Micros waitForFortyTwo() {
  return keyWaitGiving(kMultiplication, [](Operands o) { return o.first * o.second == 42; });
}

class CancelKey : public testing::TestWithParam<std::string> {};

TEST_P(CancelKey, BlanksTheAnswerAndStartsItAgainAtColumnThirty) {
  const Micros waited = waitForFortyTwo();
  SimulatedMachine machine;
  chooseAndStart(machine, kMultiplication, 3, waited);
  machine.type(waited, answer(GetParam()));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8).substr(29), rowWith({{30, "42"}}).substr(29));
  EXPECT_EQ(machine.row(15), rowWith({{8, "Bravo!Risposta esatta!"}}));
}

INSTANTIATE_TEST_SUITE_P(Typed, CancelKey, testing::Values("45c42", "123C42", "c42", "9999c42"));

TEST(Keys, OtherKeysChangeNothing) {
  const Micros waited = waitForFortyTwo();
  SimulatedMachine machine;
  chooseAndStart(machine, kMultiplication, 3, waited);
  machine.type(waited, "4x \b\t");
  machine.press(waited, console::extendedKey(console::scan::kUp));
  machine.press(waited, console::extendedKey(console::scan::kLeft));
  machine.press(waited, console::extendedKey(console::scan::kF1));
  machine.type(waited, "\x1b" + answer("2"));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8).substr(29), rowWith({{30, "42"}}).substr(29));
  EXPECT_EQ(machine.row(15), rowWith({{8, "Bravo!Risposta esatta!"}}));
  EXPECT_TRUE(warningDivisors(machine).empty());
}

// The first frame whose answer field holds exactly `digits`.
const Frame& firstFrameWithAnswer(const SimulatedMachine& machine, const std::string& digits) {
  const std::string field = rowWith({{30, digits}}).substr(29);
  for (const Frame& frame : machine.display.frames()) {
    if (frame.screen.rowText(8).substr(29) == field) return frame;
  }
  throw std::out_of_range("no frame shows the answer " + digits);
}

// Keys are handled as they come, also while the countdown waits for the clock's next second:
// a digit shows at once, and Enter is judged at once.
TEST(Keys, TypedBetweenTwoSecondsShowAtOnceInOrder) {
  const Micros waited = waitForFortyTwo();
  const Micros typed = waited + 2500ms;
  SimulatedMachine machine;
  chooseAndStart(machine, kMultiplication, 3, waited);
  machine.type(typed, "4");
  machine.type(typed + 1us, "2");
  machine.pressEnter(typed + 300ms);
  machine.runUntilKeysRunOut();

  EXPECT_EQ(firstFrameWithAnswer(machine, "4").at, typed);
  EXPECT_EQ(firstFrameWithAnswer(machine, "42").at, typed + 1us);
  EXPECT_EQ(machine.firstFrameShowing(15, "Bravo!").at, typed + 300ms);
}

TEST(Keys, TypedDuringAWaitAreTakenInTheOrderTyped) {
  const Micros waited = waitForFortyTwo();
  SimulatedMachine machine;
  chooseAndStart(machine, kMultiplication, 3, waited);
  machine.type(waited + 1500ms, answer("42"));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(15), rowWith({{8, "Bravo!Risposta esatta!"}}));
}

// Keys typed faster than the game takes them wait in a queue as long as the PC's keyboard
// buffer: 20 digits pasted at once give an answer of the first 15, and Enter, typed later,
// judges it.
TEST(Keys, PastedPastTheQueuesRoomAreDropped) {
  const Micros waited = waitForFortyTwo();
  SimulatedMachine machine;
  chooseAndStart(machine, kMultiplication, 3, waited);
  const std::string pasted = "12345678901234567890";
  machine.type(waited + 1s, pasted);
  machine.pressEnter(waited + 2s);
  machine.runUntilKeysRunOut();

  EXPECT_EQ(firstFrameWithAnswer(machine, pasted.substr(0, 15)).at, waited + 1s);
  EXPECT_FALSE(machine.showed(8, pasted.substr(0, 16)));
  EXPECT_EQ(machine.firstFrameShowing(15, "Mi dispiace").at, waited + 2s);
}

// Keys that never stop coming: every look at the keyboard finds the queue's room filled
// again, and taking them in costs the clock 100 microseconds. The first keys choose an
// addition at level 0 and end the key wait. Ten seconds on, the flood ends the run.
class EndlessFlood : public console::KeySource {
 public:
  struct Over {};

  EndlessFlood(VirtualClock& clock, std::string first) : clock_(clock), first_(std::move(first)) {}

  void collectKeys(console::KeyQueue& queue) override {
    clock_.advanceBy(100us);
    if (clock_.now() > 10s) throw Over{};
    while (!first_.empty() && queue.push(console::charKey(first_.front()))) first_.erase(0, 1);
    while (queue.push(console::charKey('x'))) {
    }
  }
  void waitForKeys(Micros) override {}  // a key always waits

 private:
  VirtualClock& clock_;
  std::string first_;
};

TEST(Keys, ThatNeverStopComingLetTheCountdownEndOnTime) {
  SimulatedMachine machine;
  EndlessFlood flood(machine.clock, "1\r0\r ");
  console::Console console({machine.display, flood, machine.machineClock, machine.tones});
  EXPECT_THROW(quiz::runGame(console), EndlessFlood::Over);

  const Micros five = machine.firstFrameShowing(4, "HAI  5 ").at;
  const Micros timeOut = machine.firstFrameShowing(13, "Mi dispiace,il tempo e' scaduto.").at;
  EXPECT_EQ(statusValues(machine), (std::vector<int>{5, 4, 3, 2, 1, 0}));
  EXPECT_GT(timeOut - five, 4s);
  // The second in progress when the countdown began, and a tick's worth of keys at most.
  EXPECT_LT(timeOut - five, 5s + 60ms);
}

}  // namespace
}  // namespace support
