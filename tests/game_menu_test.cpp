// Start-up, title, menu, the two choices and the key wait, on the simulated machine.
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

// Both prompts end in the blank after the question mark, where the reply begins. A prompt with the
// typed text appended is therefore exactly what the row shows, and a prompt alone matches an empty
// reply.
const std::string kOperationPrompt = "Scrivi il numero corrispondente.>? ";
const std::string kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>? ";
const std::string kMenuHeader = "           -------------------- Menu'operazioni------------------";
const std::string kPressAnyKey = "Premi un tasto qualsiasi...";

// Builds a whole screen row with the text from column 1. Comparing whole rows also proves that
// nothing stray follows the text, and an empty text stands for a blank row.
std::string line(std::string_view text) {
  return rowWith({{1, text}});
}

// With no keys scripted, the run stops at the game's first wait for a key, so the checks see the
// screen as it stands at the operation prompt.
TEST(StartUp, ShowsTitleMenuAndPromptOnARedScreen) {
  SimulatedMachine machine;
  machine.runUntilKeysRunOut();

  const std::string title = machine.row(1);
  EXPECT_EQ(title.substr(0, 20), "          Numerandia");
  EXPECT_TRUE(title.ends_with(' ')) << "a title reaching column 80 would leave an empty row";
  EXPECT_EQ(machine.row(2), line(kMenuHeader));
  EXPECT_EQ(machine.row(3), line(""));
  EXPECT_EQ(machine.row(4), line(">1 - Addizione"));
  EXPECT_EQ(machine.row(5), line(">2 - Sottrazione"));
  EXPECT_EQ(machine.row(6), line(">3 - Moltiplicazione"));
  EXPECT_EQ(machine.row(7), line(">4 - Divisione"));
  EXPECT_EQ(machine.row(8), line(kOperationPrompt));
  EXPECT_EQ(machine.row(9), line(""));

  const console::TextScreen& screen = machine.screen();
  for (int row = 1; row <= console::TextScreen::screenRows; ++row) {
    for (int column = 1; column <= console::TextScreen::maxColumns; ++column) {
      // Blank cells count too, so an area left in another color fails. The assertion ends the test
      // at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(screen.cell(row, column).attribute, 0x4E) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.borderColor(), 13);
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_EQ(screen.cursorRow(), 8);
  // The prompt is 35 characters long and starts in column 1, so the cursor must wait in column 36.
  EXPECT_EQ(screen.cursorColumn(), static_cast<int>(kOperationPrompt.size()) + 1);
}

TEST(OperationChoice, RefusedRepliesSoundTheWarningAndAskAgainOnTheNextRow) {
  SimulatedMachine machine;
  // Six replies: 5, 0, 12, a, an empty one and 4. The first five are refused and fill rows 8 to
  // 12; the 4 on row 13 is taken, which brings the level prompt on row 14.
  machine.type(0us, "5\r0\r12\ra\r\r4\r");
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8), line(kOperationPrompt + "5"));
  EXPECT_EQ(machine.row(9), line(kOperationPrompt + "0"));
  EXPECT_EQ(machine.row(10), line(kOperationPrompt + "12"));
  EXPECT_EQ(machine.row(11), line(kOperationPrompt + "a"));
  EXPECT_EQ(machine.row(12), line(kOperationPrompt));
  EXPECT_EQ(machine.row(13), line(kOperationPrompt + "4"));
  EXPECT_EQ(machine.row(14), line(kLevelPrompt));
  // One warning per refused reply. The first of a run has its own divisor, and the 4 that is taken
  // adds none.
  EXPECT_EQ(warningDivisors(machine), (std::vector<int>{kFirstWarning, kLaterWarning, kLaterWarning,
                                                        kLaterWarning, kLaterWarning}));
}

TEST(OperationChoice, WithoutAnAudioDeviceTheWarningRingsTheBell) {
  SimulatedMachine machine;
  machine.tones.setAudible(false);
  machine.type(0us, "5\r");
  machine.runUntilKeysRunOut();
  EXPECT_EQ(machine.display.bells(), 1);
  EXPECT_EQ(machine.row(9), line(kOperationPrompt));
}

struct ReplyCase {
  std::string typed;
  bool taken;
  // Read only when the reply is taken, so refused cases leave it empty.
  std::string sign;  // of the question that follows, when taken
};

class OperationReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(OperationReply, IsTakenByItsFirstFieldOfExactlyOneDigit) {
  const ReplyCase& reply = GetParam();
  SimulatedMachine machine;
  // The keys after the reply serve both outcomes. After a taken reply, 0 chooses the level and the
  // space ends the key wait. After a refused one, 0 answers the repeated operation prompt and is
  // refused as well, hence two warnings.
  machine.type(0us, reply.typed + "\r" + "0\r ");
  machine.runUntilKeysRunOut();

  if (reply.taken) {
    // The question later reuses the screen, so these checks search everything shown during the
    // run, not just the final rows.
    EXPECT_TRUE(machine.showed(9, kLevelPrompt + "0"));
    EXPECT_TRUE(machine.showed(8, " " + reply.sign + " ")) << "the question of the operation";
  } else {
    EXPECT_EQ(machine.row(9), line(kOperationPrompt + "0"));
    EXPECT_EQ(warningDivisors(machine), (std::vector<int>{kFirstWarning, kLaterWarning}));
  }
}

// A leading blank is skipped, a comma ends the field and enclosing quotes are dropped, but a
// trailing blank counts as a second character and gets the reply refused.
INSTANTIATE_TEST_SUITE_P(Replies, OperationReply,
                         testing::Values(ReplyCase{"1", true, "+"}, ReplyCase{" 1", true, "+"},
                                         ReplyCase{"1,2", true, "+"}, ReplyCase{"2", true, "-"},
                                         ReplyCase{"3", true, "x"}, ReplyCase{"4", true, ":"},
                                         ReplyCase{"1 ", false, ""},
                                         ReplyCase{"\"3\"", true, "x"}));

struct LevelCase {
  std::string typed;
  bool taken;
};

class LevelReply : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelReply, IsOneDigitFromZeroToNine) {
  const LevelCase& reply = GetParam();
  SimulatedMachine machine;
  machine.type(0us, "1\r" + reply.typed + "\r");
  machine.runUntilKeysRunOut();

  EXPECT_EQ(machine.row(8), line(kOperationPrompt + "1"));
  EXPECT_EQ(machine.row(9), line(kLevelPrompt + reply.typed));
  if (reply.taken) {
    EXPECT_EQ(machine.row(10), line(kPressAnyKey));
    EXPECT_TRUE(warningDivisors(machine).empty());
  } else {
    EXPECT_EQ(machine.row(10), line(kLevelPrompt)) << "the level is asked again, not the operation";
    EXPECT_EQ(warningDivisors(machine), std::vector<int>{kFirstWarning});
  }
}

// Unlike at the operation prompt, 0 is valid here. "10" shows that a valid first digit is not
// enough.
INSTANTIATE_TEST_SUITE_P(Replies, LevelReply,
                         testing::Values(LevelCase{"0", true}, LevelCase{"9", true},
                                         LevelCase{"5", true}, LevelCase{"10", false},
                                         LevelCase{"-1", false}, LevelCase{"", false},
                                         LevelCase{"a", false}));

TEST(LevelChoice, SetsTheLengthOfTheCountdown) {
  // The numbers carry a blank on each side, as the game prints them, so " 5 " cannot match inside
  // 50.
  for (const auto& [level, start] : {std::pair{0, " 5 "}, std::pair{9, " 50 "}}) {
    SimulatedMachine machine;
    chooseAndStart(machine, kAddition, level);
    machine.runUntilKeysRunOut();
    EXPECT_TRUE(machine.showed(4, std::string("HAI ") + start + "  SECONDI")) << level;
  }
}

TEST(KeyWait, AnExtendedKeyEndsIt) {
  SimulatedMachine machine;
  // No key follows the level, so the game is still in the key wait when F1 arrives at two seconds.
  // The question must appear at that very moment.
  machine.type(0us, "1\r0\r");
  machine.press(2s, console::extendedKey(console::scan::kF1));
  machine.runUntilKeysRunOut();
  EXPECT_EQ(machine.firstFrameShowing(8, "QUANTO FA").at, 2s);
}

// The first value of the sequence is dropped, and the next two, times 1000, are about 201.7 and
// 519.5, shown as 202 and 520. The tests of long answers rely on the same question and its sum,
// 722.
TEST(KeyWait, AKeyTypedAheadThrowsOneValueAway) {
  SimulatedMachine machine;
  chooseAndStart(machine, kAddition, 0);
  machine.runUntilKeysRunOut();
  // The second and third values of the sequence: about 0.2017114 and 0.5195160.
  EXPECT_TRUE(machine.showed(8, "QUANTO FA  202 + 520 ?"));
}

// The question a game asks first when the key comes `waited` after the key request.
std::string firstQuestion(int operation, Micros waited) {
  SimulatedMachine machine;
  chooseAndStart(machine, operation, 0, waited);
  machine.runUntilKeysRunOut();
  // The first frame with the whole question line, which ends in " ?".
  const std::string row = machine.firstFrameShowing(8, " ?").screen.rowText(8);
  // Keeps columns 1 to 29, since the answer field starts at column 30. The operation prompt, also
  // on row 8, is not mistaken for a question because its question mark follows ">" and not a
  // blank.
  return row.substr(0, 29);
}

TEST(KeyWait, TheSameWaitAsksTheSameQuestionsAndAnotherWaitOthers) {
  const std::string first = firstQuestion(kAddition, 1234567us);
  EXPECT_EQ(firstQuestion(kAddition, 1234567us), first);
  // One microsecond more is enough to change the operands.
  EXPECT_NE(firstQuestion(kAddition, 1234568us), first);

  // The checks above only compare runs with each other; this loop ties both waits to the operands
  // worked out from the number of values drawn. The blanks around the operands keep a number from
  // matching part of a longer one.
  for (const Micros waited : {1234567us, 1234568us}) {
    const Operands operands = operandsAfter(keyWaitDraws(waited), kAddition);
    EXPECT_NE(firstQuestion(kAddition, waited)
                  .find(" " + std::to_string(operands.first) + " + " +
                        std::to_string(operands.second) + " "),
              std::string::npos)
        << "one value per microsecond waited, and two more";
  }
}

}  // namespace
}  // namespace support
