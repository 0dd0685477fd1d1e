// The real program in a pseudo-terminal: a game typed ahead before the program has shown
// anything, and a question left to time out.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using support::PtyHarness;

// A window with room below the grid, so that the last screen stays where the game drew it
// when the program hands the terminal back.
const support::PtyOptions kRoomyWindow{.rows = 30, .columns = 100};

// With the key wait's key typed ahead, one random value is thrown away and the first two
// additions are 202 + 520 and 133 + 875. The keys typed ahead are as many as the key queue
// holds room for; the rest of the game is typed once its second question shows, at level 9 so
// that its 50 s leave a busy machine time to answer it.
TEST(WholeGame, TypedAheadAndAtTheSecondQuestionRunsToTheFinalScore) {
  support::PtyOptions typedAhead = kRoomyWindow;
  typedAhead.typedAhead = "1\r9\r 722\rS\r";
  PtyHarness game(typedAhead);
  ASSERT_TRUE(game.waitForText("QUANTO FA  133 + 875 ?")) << game.screenText();
  game.send("1008\rn\rn\r");

  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << game.screenText();
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(game.rowText(8).find("Il tuo punteggio e' stato:"), std::string::npos)
      << game.screenText();
  EXPECT_EQ(game.rowText(9).substr(0, 20), "               200  ");
  EXPECT_NE(game.rowText(13).find("Grazie per la partita!"), std::string::npos);
}

TEST(TimeOut, AtLevelZeroTellsTheAnswerAndTheGameGoesOn) {
  PtyHarness game(kRoomyWindow);
  game.send("1\r0\r ");
  // The countdown has begun (a busy machine may show it first at 4).
  ASSERT_TRUE(game.waitForText("SECONDI PER RISPONDERE.")) << game.screenText();
  ASSERT_TRUE(game.waitForText("Mi dispiace,il tempo e' scaduto.")) << game.screenText();
  ASSERT_TRUE(game.waitForText("Ancora(S/N)? ")) << game.screenText();
  EXPECT_NE(game.rowText(13).find("Mi dispiace,il tempo e' scaduto."), std::string::npos);
  EXPECT_NE(game.rowText(15).find("La risposta esatta era  722 ."), std::string::npos);

  game.send("n\rn\r");
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << game.screenText();
  EXPECT_EQ(status->code, 0) << status->describe();
  EXPECT_EQ(game.rowText(9).substr(0, 18), "               0  ");
}

}  // namespace
