// The verdict, the time-out and the two prompts after a question, on the simulated machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

// The tests look at rows in two ways: row gives the final screen, while showed and
// firstFrameShowing also reach what stood there earlier in the run and has since been replaced.
const std::string kRight = "Bravo!Risposta esatta!";
// Both prompts end in a blank, and the reply is echoed right after it: with x typed, the row reads
// "Ancora(S/N)? x".
const std::string kAgain = "Ancora(S/N)? ";
const std::string kOther = "Altra operazione(S/N)? ";

std::string line(std::string_view text) {
  return rowWith({{1, text}});
}
// The counts follow two blanks after each colon, so counters(1, 0) holds "ESATTE:  1" at column 21
// and "ERRATE:  0" at column 47.
std::string counters(int right, int wrong) {
  return rowWith(
      {{21, "ESATTE:  " + std::to_string(right)}, {47, "ERRATE:  " + std::to_string(wrong)}});
}

// The typed-ahead addition questions: 202 + 520, then 133 + 875.
TEST(Verdict, ARightAnswerCountsOnTheNextQuestionsCountersLine) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  // The last key is deliberately left without Enter: it keeps the second question open, so its row
  // can be checked with the 1 already echoed in the answer field.
  machine.type(0us, answer("722") + "S\r" + "1");
  machine.runUntilKeysRunOut();

  EXPECT_TRUE(machine.showed(15, kRight));
  EXPECT_TRUE(machine.showed(2, counters(1, 0)));
  EXPECT_TRUE(machine.showed(8, rowWith({{4, "QUANTO FA  133 + 875 ?"}, {30, "1"}})));
}

TEST(Verdict, AWrongAnswerShowsTheRightOneAndThePromptsBelow) {
  // The smaller operand is drawn first here, so the question is turned round to 700 - 250 and the
  // right answer is 450; the 449 typed below misses it by one.
  const Micros waited =
      keyWaitGiving(kSubtraction, [](Operands o) { return o.first == 250 && o.second == 700; });
  SimulatedMachine machine;
  chooseAndStart(machine, kSubtraction, 3, waited);
  // Any reply but s or S leads to the second prompt. The keys run out there, which leaves the
  // verdict and both prompts on the screen together.
  machine.type(waited, answer("449") + "x\r");
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8), rowWith({{4, "QUANTO FA  700 - 250 ?"}, {30, "449"}}));
  EXPECT_EQ(machine.row(15), rowWith({{8, "Mi dispiace,la risposta esatta era  450 ."}}));
  EXPECT_EQ(machine.row(16), line(""));
  EXPECT_EQ(machine.row(17), line(kAgain + "x"));
  EXPECT_EQ(machine.row(18), line(""));
  EXPECT_EQ(machine.row(19), line(kOther));
  // The prompt starts in column 1 and is 23 characters long, so the cursor waits for the reply in
  // column 24.
  EXPECT_EQ(machine.screen().cursorColumn(), static_cast<int>(kOther.size()) + 1);
}

TEST(Verdict, LeadingZerosCountAsNothing) {
  // The larger operand is put first, so a difference of 7 either way round gives the answer 7,
  // which 007 must match.
  const Micros waited =
      keyWaitGiving(kSubtraction, [](Operands o) { return std::abs(o.first - o.second) == 7; });
  SimulatedMachine machine;
  chooseAndStart(machine, kSubtraction, 3, waited);
  machine.type(waited, answer("007"));
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(15), rowWith({{8, kRight}}));
}

struct ReplyCase {
  std::string reply;
  bool anotherQuestion;
};

class AgainReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(AgainReply, OnlyAnExactSMeansAnotherQuestion) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  // The first Enter submits an empty answer to 202 + 520. That is wrong, but the prompt follows a
  // wrong answer too, and the reply under test goes there.
  machine.type(0us, "\r" + GetParam().reply + "\r");
  machine.runUntilKeysRunOut();

  // Exactly one of the two must happen. The second question has operands of its own, so the first
  // one cannot satisfy this check.
  EXPECT_EQ(machine.showed(8, "QUANTO FA  133 + 875 ?"), GetParam().anotherQuestion);
  EXPECT_EQ(machine.showed(19, kOther), !GetParam().anotherQuestion);
}

// Blanks before the s are skipped when the field is taken from the line, but a blank after it
// stays in the field and spoils the match.
INSTANTIATE_TEST_SUITE_P(Replies, AgainReply,
                         testing::Values(ReplyCase{"s", true}, ReplyCase{"S", true},
                                         ReplyCase{"  s", true}, ReplyCase{"s ", false},
                                         ReplyCase{"si", false}, ReplyCase{"n", false},
                                         ReplyCase{"", false}));

class OtherOperationReply : public testing::TestWithParam<ReplyCase> {};

// Here anotherQuestion means: back to the menu rather than on to the final score.
TEST_P(OtherOperationReply, OnlyAnExactNEndsTheGame) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  machine.type(0us, "\rn\r" + GetParam().reply + "\r");
  // Back at the menu the game would go on asking for keys, so that run stops when they run out;
  // only a reply that ends the game lets runGame return.
  if (GetParam().anotherQuestion) {
    machine.runUntilKeysRunOut();
    EXPECT_EQ(machine.row(1),
              line("           -------------------- Menu'operazioni------------------"));
  } else {
    EXPECT_EQ(machine.runGame(), 0);
    EXPECT_TRUE(machine.showed(13, "Grazie per la partita!"));
  }
}

// The default is the reverse of the first prompt's: an empty or longer reply such as "no" goes
// back to the menu here, where there it declines another question.
INSTANTIATE_TEST_SUITE_P(Replies, OtherOperationReply,
                         testing::Values(ReplyCase{"n", false}, ReplyCase{"N", false},
                                         ReplyCase{"s", true}, ReplyCase{"S", true},
                                         ReplyCase{"", true}, ReplyCase{"no", true}));

TEST(TimeOut, SoundsTellsTheAnswerAndLeadsBackToTheMenuWithoutTheTitle) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 0);
  machine.type(0us, "12");  // typed but never submitted
  // The replies must come after the time is up. Any earlier, n and Enter would join the 12 and be
  // submitted as an answer.
  machine.type(20s, "n\rS\r");
  machine.runUntilKeysRunOut();

  EXPECT_EQ(warningDivisors(machine), std::vector<int>{kFirstWarning});
  // The menu later replaces these rows, so they are read from the first frame with the prompt,
  // when the question has already gone from row 8.
  const Frame& asked = machine.firstFrameShowing(17, kAgain);
  EXPECT_EQ(asked.screen.rowText(8), line(""));
  EXPECT_EQ(asked.screen.rowText(13), rowWith({{35, "Mi dispiace,il tempo e' scaduto."}}));
  EXPECT_EQ(asked.screen.rowText(15), rowWith({{8, "La risposta esatta era  722 ."}}));

  EXPECT_EQ(machine.row(1),
            line("           -------------------- Menu'operazioni------------------"));
  EXPECT_EQ(machine.row(2), line(""));
  EXPECT_EQ(machine.row(3), line(">1 - Addizione"));
  EXPECT_EQ(machine.row(6), line(">4 - Divisione"));
  EXPECT_EQ(machine.row(7), line("Scrivi il numero corrispondente.>? "));
  EXPECT_EQ(machine.row(8), line(""));
}

// Two additions, then a multiplication: the counters go on across the change.
TEST(Counters, SurviveAChangeOfOperation) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 5);
  // One right and one wrong addition, then n to the first prompt and S to the second, which leads
  // to the menu. The returned time is when the next keys may follow.
  const Micros changed = machine.typeSteadily(1ms, answer("722") + "S\r" + answer("") + "n\rS\r");
  // The choices and the key typed ahead of the menu's key wait, which throws the sixth value
  // away; the multiplication draws the next two.
  const Operands product = operandsAfter(6, kMultiplication);
  machine.type(changed, "3\r5\r ");
  machine.typeSteadily(changed + 1ms,
                       answer(std::to_string(product.first * product.second)) + "S\r");
  machine.runUntilKeysRunOut();

  // Row 2 cannot hold both texts at once: the first belongs to the multiplication as it is asked,
  // the second to the question after its right answer.
  EXPECT_TRUE(machine.showed(2, counters(1, 1)));
  EXPECT_TRUE(machine.showed(2, counters(2, 1)));
}

}  // namespace
}  // namespace support
