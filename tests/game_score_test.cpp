// The final score and the farewell, on the simulated machine.
#include <gtest/gtest.h>

#include <string>

#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

struct ScoreCase {
  int right;
  int wrong;
  std::string score;
};

class FinalScore : public testing::TestWithParam<ScoreCase> {};

// A game of additions: the choices and the key typed ahead, so that the key wait throws one
// value away and question k draws values 2k + 2 and 2k + 3; then the replies, one key at a
// time. The right ones come first, then Enter alone for the wrong ones.
TEST_P(FinalScore, GivesMorePointsPerRightAnswerInALongerGame) {
  const ScoreCase& game = GetParam();
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 0);
  const int questions = game.right + game.wrong;
  Micros at = 1ms;
  for (int k = 0; k < questions; ++k) {
    const Operands sum = operandsAfter(1 + 2 * k, kAddition);
    at = machine.typeSteadily(at,
                              answer(k < game.right ? std::to_string(sum.first + sum.second) : ""));
    at = machine.typeSteadily(at, k + 1 < questions ? "S\r" : "n\rn\r");
  }

  EXPECT_EQ(machine.runGame(), 0);
  EXPECT_TRUE(machine.display.finished());
  EXPECT_EQ(machine.row(8), rowWith({{25, "Il tuo punteggio e' stato:"}}));
  EXPECT_EQ(machine.row(9), rowWith({{16, game.score}}));
  EXPECT_EQ(machine.row(13), rowWith({{25, "Grazie per la partita!"}}));
  EXPECT_EQ(machine.row(15), rowWith({}));
}

INSTANTIATE_TEST_SUITE_P(Games, FinalScore,
                         testing::Values(ScoreCase{3, 1, "300"}, ScoreCase{3, 2, "600"},
                                         ScoreCase{3, 7, "1200"}, ScoreCase{0, 12, "0"},
                                         ScoreCase{1, 0, "100"}, ScoreCase{10, 0, "4000"}));

}  // namespace
}  // namespace support
