// Enter as the real program gets it: typed ahead before the program has set its terminal up
// (when the terminal's own input processing still turns CR into LF), and as the CR LF pair
// that telnet and terminals in new-line mode send. Either way it ends the reply, and no line
// feed shows as a typed character. (A Ctrl-J typed on its own shows its glyph: see the
// terminal matrix.) And Esc typed ahead, which reaches the program in one read with the keys
// around it: it is the key that erases the line, whatever follows it.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using support::PtyHarness;

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>? ";
constexpr const char* kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>? ";
constexpr int kOperationRow = 8;
constexpr int kLevelRow = 9;

// A whole row of the 80-column window that shows `text` and blanks after it.
std::string rowOf(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// The operation was taken: the level prompt stands on the next row, and the operation's row
// shows the reply alone.
void expectOperationTaken(PtyHarness& game, const std::string& reply = "1") {
  ASSERT_TRUE(game.waitForText(kLevelPrompt)) << game.screenText();
  EXPECT_EQ(game.rowText(kOperationRow), rowOf(std::string(kOperationPrompt) + reply));
  EXPECT_EQ(game.rowText(kLevelRow).find(kLevelPrompt), 0u) << game.screenText();
}

TEST(TypedEnter, TypedBeforeTheProgramHasItsTerminalIsEnter) {
  PtyHarness game({.typedAhead = "1\r"});
  expectOperationTaken(game);
}

TEST(TypedEnter, SentAsCrLfIsOneEnter) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send("1\r\n");
  expectOperationTaken(game);
  // Nothing more came from the pair: a digit typed next stands right after the level prompt,
  // on its row (an Enter more would have refused the empty reply and asked again below).
  game.send("9");
  ASSERT_TRUE(game.waitForText(std::string(kLevelPrompt) + "9")) << game.screenText();
  EXPECT_EQ(game.rowText(kLevelRow), rowOf(std::string(kLevelPrompt) + "9")) << game.screenText();
}

// 1, 2, Esc, 3 and Enter in one write: the Esc erases the 1 and the 2, and the reply is the 3,
// shown in the cell that held the 1.
TEST(TypedEsc, InOneWriteWithTheKeysAroundItErasesTheLine) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send(
      "12\x1b"
      "3\r");
  expectOperationTaken(game, "3");
}

}  // namespace
