// The real program's screen as terminals of different kinds show it: colours for what each
// announces, the border around the grid, glyphs for typed control codes, ASCII stand-ins
// outside UTF-8, the notice in a small window and the redraw when it grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "support/pty_harness.h"

namespace {

using support::PtyHarness;
using support::PtyOptions;
using support::TermColor;

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>";
constexpr unsigned char kBell = 0x07;

// The control bytes outside escape sequences, less the bell (the warning tone's stand-in when
// there is no audio device).
std::vector<unsigned char> strayControlsBesidesTheBell(const std::string& output) {
  auto stray = support::strayControlBytes(output);
  std::erase(stray, kBell);
  return stray;
}

struct Terminal {
  const char* name;
  PtyOptions options;
  // How the game's red background, yellow text and light magenta border come out.
  std::function<bool(const TermColor&)> isRed, isYellow, isBorder;
};

bool hasRgb(const TermColor& color, std::uint32_t rgb) {
  return !color.index && color.rgb() == rgb;
}
bool hasIndex(const TermColor& color, int index) {
  return color.index == index;
}

const Terminal kTerminals[] = {
    {"TrueColor",
     {.rows = 30, .columns = 100, .term = "xterm-256color", .colorTerm = "truecolor"},
     [](const TermColor& c) { return hasRgb(c, 0xAA0000); },
     [](const TermColor& c) { return hasRgb(c, 0xFFFF55); },
     [](const TermColor& c) { return hasRgb(c, 0xFF55FF); }},
    {"Indexed256",
     {.rows = 30, .columns = 100, .term = "tmux-256color"},
     [](const TermColor& c) { return hasIndex(c, 124); },
     [](const TermColor& c) { return hasIndex(c, 227); },
     [](const TermColor& c) { return hasIndex(c, 207); }},
    {"LinuxConsole",
     {.rows = 30, .columns = 100, .term = "linux"},
     [](const TermColor& c) { return hasIndex(c, 1); },
     [](const TermColor& c) { return hasIndex(c, 3); },  // bold brown is the console's yellow
     [](const TermColor& c) { return hasIndex(c, 5); }},
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class EachTerminal : public ::testing::TestWithParam<Terminal> {};

TEST_P(EachTerminal, ShowsTheGameInItsColoursFramedByTheBorder) {
  const Terminal& kind = GetParam();
  PtyHarness game(kind.options);
  ASSERT_TRUE(game.waitForText(kOperationPrompt)) << game.screenText();
  // The prompt reads a line: the cursor shows after the question mark and the blank. It is
  // placed last, once everything before it is drawn.
  const std::string prompt = std::string(kOperationPrompt) + "? ";
  const int promptRow = 8;
  EXPECT_TRUE(game.waitUntil([&] {
    const support::TermCursor cursor = game.cursor();
    return cursor.visible && cursor.row == promptRow &&
           cursor.column == static_cast<int>(prompt.size()) + 1;
  })) << "cursor at "
      << game.cursor().row << "," << game.cursor().column;
  EXPECT_EQ(game.rowText(promptRow).substr(0, prompt.size()), prompt);

  // The title line starts with ten blanks; its eleventh cell is the first letter.
  const support::TermCell letter = game.cell(1, 11);
  EXPECT_EQ(letter.glyph, "N");
  EXPECT_TRUE(kind.isYellow(letter.foreground));
  EXPECT_TRUE(kind.isRed(letter.background));
  EXPECT_EQ(letter.bold, kind.options.term == "linux");
  EXPECT_TRUE(kind.isRed(game.cell(25, 80).background)) << "row 25 is part of the grid";
  for (const auto& [row, column] : {std::pair{1, 81}, {25, 100}, {26, 1}, {30, 100}}) {
    EXPECT_TRUE(kind.isBorder(game.cell(row, column).background)) << row << "," << column;
  }
  EXPECT_TRUE(strayControlsBesidesTheBell(game.received()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypedControlCodes, ShowAsGlyphsAndNeverReachTheTerminalAsControls) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  const std::size_t before = game.received().size();
  // Ctrl-A, Ctrl-G (bell), Ctrl-I (tab), Ctrl-K (vertical tab), Ctrl-L (form feed), Ctrl-N.
  game.send("\x01\x07\x09\x0b\x0c\x0e");
  ASSERT_TRUE(game.waitForText("☺•○♂♀♫")) << game.screenText();
  EXPECT_TRUE(support::strayControlBytes(game.received().substr(before)).empty());
}

TEST(TypedControlCodes, ShowAsAsciiStandInsOutsideUtf8) {
  PtyHarness game({.locale = "C"});
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send("\x18\x19");  // the arrows up and down
  ASSERT_TRUE(game.waitForText("? ^v")) << game.screenText();
  const std::string& output = game.received();
  EXPECT_TRUE(std::none_of(output.begin(), output.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  })) << "nothing but ASCII for a terminal whose charset is not UTF-8";
}

TEST(SmallWindow, ShowsANoticeAndTheWholeGridAgainWhenLargeEnough) {
  PtyHarness game({.rows = 25, .columns = 80});
  ASSERT_TRUE(game.waitForText(kOperationPrompt));

  game.resize(20, 70);
  ASSERT_TRUE(game.waitForText("Finestra troppo piccola")) << game.screenText();
  EXPECT_FALSE(game.terminal().contains(kOperationPrompt));

  // The game goes on meanwhile: a reply typed now is taken.
  game.send("1\r");
  game.resize(30, 100);
  // Drawn in full and reading the level: the cursor, placed last, shows at its prompt.
  ASSERT_TRUE(game.waitUntil([&] {
    return game.terminal().contains("Scegli il livello") && game.cursor().visible &&
           game.cursor().row == 9;
  })) << game.screenText();
  EXPECT_TRUE(game.terminal().contains(kOperationPrompt));
  EXPECT_FALSE(game.terminal().contains("Finestra troppo piccola"));
  EXPECT_EQ(game.cell(30, 100).background.index, 207) << "the border fills the larger window";
}

}  // namespace
