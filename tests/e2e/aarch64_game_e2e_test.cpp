// The real program as the arm64 package carries it: built for aarch64 (make build-aarch64) and
// run under qemu-user with the arm64 libraries of Debian's multiarch, in a pseudo-terminal of
// this machine. It shows the same screens and draws the same numbers as the native program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using support::PtyHarness;
using support::PtyOptions;

// Where the aarch64 build put its program, and the qemu-user that runs it (empty when this
// machine has none).
constexpr const char* kProgram = NUMERANDIA_AARCH64_PROGRAM;
constexpr const char* kQemu = NUMERANDIA_QEMU_AARCH64;
// The arm64 dynamic loader of Debian's multiarch (libc6:arm64): with -L /, qemu-user takes the
// loader and every library from this machine's own folders, as an arm64 machine would.
constexpr const char* kArm64Loader = "/lib/ld-linux-aarch64.so.1";

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>";

class OnAarch64 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(kQemu).empty() || ::access(kQemu, X_OK) != 0) {
      GTEST_SKIP() << "qemu-aarch64 is not installed (Debian's qemu-user package)";
    }
    if (::access(kArm64Loader, R_OK) != 0) {
      GTEST_SKIP() << "no arm64 libraries: " << kArm64Loader
                   << " is missing (dpkg --add-architecture arm64; libc6:arm64)";
    }
    if (::access(kProgram, X_OK) != 0) {
      GTEST_SKIP() << kProgram << " is not built (make build-aarch64 builds it)";
    }
  }

  // A window with room below the grid, as the native end-to-end tests use.
  static PtyOptions underQemu(std::string typedAhead = {}) {
    PtyOptions options{.rows = 30, .columns = 100};
    options.program = kQemu;
    options.arguments = {"-L", "/", kProgram};
    options.typedAhead = std::move(typedAhead);
    return options;
  }
};

void expectHandedBack(const PtyHarness& game) {
  const support::TerminalState now = game.stateNow();
  EXPECT_TRUE(support::sameSettings(game.stateBefore().settings, now.settings))
      << support::settingsDifference(game.stateBefore().settings, now.settings);
  EXPECT_EQ(now.fileFlags, game.stateBefore().fileFlags);
  EXPECT_TRUE(game.cursor().visible);
}

// The first screen in its colours, then a question played to its verdict and the way out.
TEST_F(OnAarch64, ShowsTheMenuAndPlaysAQuestionToTheFinalScore) {
  PtyHarness game(underQemu());
  ASSERT_TRUE(game.waitForText(kOperationPrompt)) << game.screenText();
  const std::string prompt = std::string(kOperationPrompt) + "? ";
  ASSERT_TRUE(game.waitUntil([&] {
    return game.cursor().visible && game.cursor().row == 8 &&
           game.cursor().column == static_cast<int>(prompt.size()) + 1;
  })) << game.screenText();
  EXPECT_EQ(game.rowText(4).substr(0, 14), ">1 - Addizione");
  const support::TermCell letter = game.cell(1, 11);
  EXPECT_EQ(letter.glyph, "N");
  EXPECT_EQ(letter.foreground.index, 227) << "yellow";
  EXPECT_EQ(letter.background.index, 124) << "red";
  EXPECT_EQ(game.cell(30, 100).background.index, 207) << "the light magenta border";

  game.send("1\r0\r ");
  ASSERT_TRUE(game.waitForText("QUANTO FA  202 + 520 ?")) << game.screenText();
  // Under qemu on a busy machine the countdown may already be at 4.
  EXPECT_NE(game.rowText(4).find("SECONDI PER RISPONDERE."), std::string::npos)
      << game.screenText();
  game.send("722\r");
  ASSERT_TRUE(game.waitForText("Bravo!Risposta esatta!")) << game.screenText();
  ASSERT_TRUE(game.waitForText("Ancora(S/N)? ")) << game.screenText();
  game.send("n\rn\r");

  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << game.screenText();
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(game.rowText(9).substr(0, 20), "               100  ") << game.screenText();
  EXPECT_NE(game.rowText(13).find("Grazie per la partita!"), std::string::npos);
  expectHandedBack(game);
}

// A game typed before the program has shown anything, as in the native test, as far as the key
// queue has room, and the rest once the second question shows (at level 9, whose 50 s leave
// qemu on a busy machine time to answer): the same questions, the same score.
TEST_F(OnAarch64, TypedAheadAndAtTheSecondQuestionRunsToTheFinalScore) {
  PtyHarness game(underQemu("1\r9\r 722\rS\r"));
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
  expectHandedBack(game);
}

}  // namespace
