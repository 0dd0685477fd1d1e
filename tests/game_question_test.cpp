// Question generation: the counters line, the operand draws, the subtraction ordering, the
// exact division and the question line, on the simulated machine.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

const std::string kRight = "Bravo!Risposta esatta!";

struct FirstQuestion {
  int operation;
  std::string question;
  std::string rightAnswer;
};

class TypedAheadQuestion : public testing::TestWithParam<FirstQuestion> {};

// With the key typed ahead, one value is thrown away and the question draws the second and
// third values of the sequence, about 0.2017114 and 0.5195160.
TEST_P(TypedAheadQuestion, DrawsTheNextTwoValuesAndExpectsItsResult) {
  const FirstQuestion& expected = GetParam();
  SimulatedMachine machine;
  chooseAndStart(machine, expected.operation, 5);
  machine.type(0us, answer(expected.rightAnswer));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(1), rowWith({}));
  EXPECT_EQ(machine.row(2), rowWith({{21, "ESATTE:  0"}, {47, "ERRATE:  0"}}));
  EXPECT_EQ(machine.row(8), rowWith({{4, expected.question}, {30, expected.rightAnswer}}));
  EXPECT_EQ(machine.row(15), rowWith({{8, kRight}}));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TypedAheadQuestion,
    testing::Values(FirstQuestion{kAddition, "QUANTO FA  202 + 520 ?", "722"},
                    FirstQuestion{kSubtraction, "QUANTO FA  520 - 202 ?", "318"},
                    FirstQuestion{kMultiplication, "QUANTO FA  21 x 6 ?", "126"},
                    FirstQuestion{kDivision, "QUANTO FA  198 : 6 ?", "33"}));

TEST(Subtraction, PutsTheLargerOperandFirst) {
  const Micros waited =
      keyWaitGiving(kSubtraction, [](Operands o) { return o.first == 250 && o.second == 700; });
  SimulatedMachine machine;
  chooseAndStart(machine, kSubtraction, 3, waited);
  machine.type(waited, answer("450"));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8), rowWith({{4, "QUANTO FA  700 - 250 ?"}, {30, "450"}}));
  EXPECT_EQ(machine.row(15), rowWith({{8, kRight}}));
  // Answered within the first countdown second.
  const Frame& verdict = machine.firstFrameShowing(15, kRight);
  EXPECT_EQ(verdict.at, waited);
  EXPECT_NE(verdict.screen.rowText(4).find("HAI  20 "), std::string::npos);
}

TEST(Subtraction, OfEqualOperandsTakesAnEmptyAnswerAsRight) {
  const Micros waited = keyWaitGiving(kSubtraction, [](Operands o) { return o.first == o.second; });
  SimulatedMachine machine;
  chooseAndStart(machine, kSubtraction, 3, waited);
  machine.pressEnter(waited);
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(15), rowWith({{8, kRight}}));
}

TEST(Division, RaisesASmallDivisorAndRedrawsASmallQuotient) {
  const Micros waited =
      keyWaitGiving(kDivision, [](Operands o) { return o.first == 5 && o.second == 2; });
  SimulatedMachine machine;
  chooseAndStart(machine, kDivision, 1, waited);
  machine.pressEnter(waited + 3s);  // the question has been prepared at every second since
  machine.runUntilKeysRunOut();

  // The divisor 2 became 4; the quotient floor(5 / 4) = 1 was drawn again from 3 to 10.
  int quotient = 0;
  for (int q = 3; q <= 10; ++q) {
    const std::string question = "QUANTO FA  " + std::to_string(4 * q) + " : 4 ?";
    if (machine.row(8) == rowWith({{4, question}})) quotient = q;
  }
  ASSERT_NE(quotient, 0) << machine.row(8);
  EXPECT_EQ(
      machine.row(15),
      rowWith({{8, "Mi dispiace,la risposta esatta era  " + std::to_string(quotient) + " ."}}));

  // Once prepared the question stays as it is: nothing more is drawn in later seconds.
  std::set<std::string> shown;
  for (const std::string& history : machine.rowHistory(8)) {
    if (history.find(" ?") != std::string::npos) shown.insert(history.substr(0, 29));
  }
  EXPECT_EQ(shown.size(), 1u);
}

TEST(Division, IsMadeExact) {
  const Micros waited =
      keyWaitGiving(kDivision, [](Operands o) { return o.first == 1000 && o.second == 7; });
  SimulatedMachine machine;
  chooseAndStart(machine, kDivision, 3, waited);
  machine.type(waited, answer("142"));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8), rowWith({{4, "QUANTO FA  994 : 7 ?"}, {30, "142"}}));
  EXPECT_EQ(machine.row(15), rowWith({{8, kRight}}));
}

}  // namespace
}  // namespace support
