// What the game does where a naive reading would crash, report a failure as success or show
// digits that are not the answer: long answers, huge answers, cancelling a long answer, and
// the exit status after a run error.
#include <gtest/gtest.h>

#include <string>

#include "console/clock.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

const std::string kQuestion = "QUANTO FA  202 + 520 ?";  // the typed-ahead addition
const std::string kRight = "Bravo!Risposta esatta!";
const std::string kWrong = "Mi dispiace,la risposta esatta era  722 .";

// Columns 30 to 80 hold 51 digits; the ones after them are ignored like any stray key.
TEST(LongAnswer, StopsAtTheLastColumn) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  const std::string field = std::string(48, '0') + "722";
  machine.typeSteadily(1ms, answer(field + "999") + "n\rn\r");

  EXPECT_EQ(machine.runGame(), 0);
  EXPECT_TRUE(machine.showed(8, rowWith({{4, kQuestion}, {30, field}})));
  EXPECT_TRUE(machine.showed(15, kRight));
}

class HugeAnswer : public testing::TestWithParam<std::string> {};

TEST_P(HugeAnswer, IsWrongAndTheGameGoesOn) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  machine.typeSteadily(1ms, answer(GetParam()) + "n\rn\r");

  EXPECT_EQ(machine.runGame(), 0);
  EXPECT_TRUE(machine.showed(15, kWrong));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HugeAnswer,
    testing::Values(std::string(38, '9'), std::string(39, '9'), std::string(51, '9'),
                    "340282356779733662" + std::string(21, '0'),  // rounds to infinity
                    "340282346638528859811704183484516925440"));  // the largest single

TEST(LeadingZeros, CountAsNothingAlsoFiftyOfThem) {
  for (const std::string& typed : {std::string("00722"), std::string(48, '0') + "722"}) {
    SimulatedMachine machine;
    chooseAndStart(machine, kAddition, 5);
    machine.typeSteadily(1ms, answer(typed) + "n\rn\r");
    EXPECT_EQ(machine.runGame(), 0);
    EXPECT_TRUE(machine.showed(15, kRight)) << typed;
  }
}

TEST(CancelKey, BlanksEveryDigitOfALongAnswer) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  machine.typeSteadily(1ms, std::string(51, '5') + "c");
  machine.runUntilKeysRunOut();
  EXPECT_TRUE(machine.showed(8, rowWith({{4, kQuestion}, {30, std::string(51, '5')}})));
  EXPECT_TRUE(machine.showed(8, rowWith({{4, kQuestion}})));

  SimulatedMachine again;
  chooseAndStart(again, kAddition, 5);
  again.typeSteadily(1ms, std::string(20, '5') + "c" + answer("722") + "n\rn\r");
  EXPECT_EQ(again.runGame(), 0);
  EXPECT_TRUE(again.showed(8, rowWith({{4, kQuestion}, {30, "722"}})));
  EXPECT_TRUE(again.showed(15, kRight));
}

// Tick 19663 reads about 1079.9999732 seconds, which stored in single precision becomes 1080.
// A countdown begun there still shows every second, each but the first a whole one.
TEST(Countdown, BegunOnATickThatRoundsUpLosesNoSeconds) {
  SimulatedMachine machine;
  machine.clock.setMidnightOffset(console::microsSinceMidnightOfTick(19663));
  chooseAndStart(machine, kAddition, 0);
  machine.runUntilKeysRunOut();

  const Micros five = machine.firstFrameShowing(4, "HAI  5 ").at;
  const Micros zero = machine.firstFrameShowing(4, "HAI  0 ").at;
  EXPECT_EQ(five, 0us);
  EXPECT_GT(zero - five, 4s);
  EXPECT_LT(zero - five, 4100ms);
}

TEST(ExitStatus, IsZeroAfterTheNormalEnd) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  machine.type(0us, answer("722") + "n\rn\r");
  EXPECT_EQ(machine.runGame(), 0);
  EXPECT_TRUE(machine.display.finished());
}

// A machine service that fails raises a run error; the game shows it and reports its code.
TEST(ExitStatus, IsTheCodeOfARunError) {
  SimulatedMachine machine;
  machine.keys.failAt(1s, 7);
  EXPECT_EQ(machine.runGame(), 7);
  EXPECT_TRUE(machine.display.finished());
  EXPECT_EQ(machine.row(9).substr(0, 20), "Error 7 at pgm-ctr: ");
  EXPECT_EQ(machine.screen().cell(9, 1).attribute, 7);
}

}  // namespace
}  // namespace support
