// The real program on every kind of terminal it meets, in a UTF-8 and in a plain ASCII locale,
// in a window of the grid's size, a larger one and one too small: what the terminal shows,
// read back cell by cell, is what the game shows on its screen at the same point, in the
// glyphs and colours that terminal can show.
//
// The game's own screen comes from running the same game on the simulated machine, so every
// cell of the 80 x 25 grid (character and attribute) and the cursor are compared, not a few
// chosen ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "console/text_screen.h"
#include "platform/cp437.h"
#include "support/pc_colors.h"
#include "support/pty_harness.h"
#include "support/simulated_machine.h"

namespace {

using console::TextScreen;
using support::kAnsiOfPc;
using support::kNearest256;
using support::kPcRgb;
using support::PtyHarness;
using support::TermCell;
using support::TermColor;

constexpr int kGridRows = TextScreen::screenRows;
constexpr int kGridColumns = TextScreen::maxColumns;
constexpr int kBorderColor = 13;  // the game's light magenta frame

// --- How each kind of terminal shows the 16 PC colours. ---

enum class Colors { kExactRgb, kPalette256, kAnsi8 };

bool showsColor(Colors colors, const TermColor& shown, int pcColor) {
  switch (colors) {
    case Colors::kExactRgb:
      return !shown.isDefault && !shown.index && shown.rgb() == kPcRgb[pcColor];
    case Colors::kPalette256:
      return shown.index == kNearest256[pcColor];
    case Colors::kAnsi8:
      return shown.index == kAnsiOfPc[pcColor & 7];
  }
  return false;
}

std::string describeColor(const TermColor& color) {
  if (color.isDefault) return "default";
  if (color.index) return "index " + std::to_string(*color.index);
  char rgb[8];
  std::snprintf(rgb, sizeof rgb, "#%06X", color.rgb());
  return rgb;
}

// --- The configurations. ---

struct TerminalKind {
  const char* name;
  const char* term;
  const char* colorTerm;  // "" leaves COLORTERM unset
  Colors colors;
};

const TerminalKind kTerminalKinds[] = {
    {"TrueColor", "xterm-256color", "truecolor", Colors::kExactRgb},
    {"Xterm256", "xterm-256color", "", Colors::kPalette256},
    {"Screen", "screen", "", Colors::kAnsi8},
    {"LinuxConsole", "linux", "", Colors::kAnsi8},
    // A terminal that announces no colours gets the 8 ANSI ones all the same: one without
    // colour ignores them and still shows the bold.
    {"Vt100", "vt100", "", Colors::kAnsi8},
};

struct Locale {
  const char* name;
  const char* locale;
  bool utf8;
  // What the keys typed at the prompt, é and Ctrl-J, show: their code page glyphs, or the
  // ASCII stand-ins of a terminal that has nothing else.
  const char* typedGlyphs;
};

const Locale kLocales[] = {
    {"Utf8", "C.UTF-8", true, "é◙"},
    {"Ascii", "C", false, "e#"},
};

struct Window {
  const char* name;
  int rows;
  int columns;
};

const Window kWindows[] = {
    {"Grid", kGridRows, kGridColumns},
    {"Large", 40, 120},
    {"Small", 20, 70},
};

using Configuration = std::tuple<TerminalKind, Locale, Window>;

// Readable parameters in failure messages.
void PrintTo(const TerminalKind& kind, std::ostream* out) {
  *out << kind.name;
}
void PrintTo(const Locale& locale, std::ostream* out) {
  *out << locale.name;
}
void PrintTo(const Window& window, std::ostream* out) {
  *out << window.name;
}

// --- What the game shows, from the simulated machine. ---

// The bytes that type é and Ctrl-J, and the codes the game gets for them.
constexpr std::string_view kTypedBytes = "\xc3\xa9\n";
constexpr std::string_view kTypedCodes = "\x82\n";

// The screen at the operation prompt, after `typed` (codes, one key each).
TextScreen gameScreenAfter(std::string_view typed) {
  support::SimulatedMachine machine;
  if (!typed.empty()) machine.type(support::Micros{0}, typed);
  machine.runUntilKeysRunOut();
  return machine.screen();
}

const TextScreen& promptScreen() {
  static const TextScreen screen = gameScreenAfter("");
  return screen;
}

const TextScreen& typedScreen() {
  static const TextScreen screen = gameScreenAfter(kTypedCodes);
  return screen;
}

// --- Comparing the terminal with the game's screen. ---

class TerminalMatrix : public ::testing::TestWithParam<Configuration> {
 protected:
  const TerminalKind& kind() const { return std::get<0>(GetParam()); }
  const Locale& locale() const { return std::get<1>(GetParam()); }
  const Window& window() const { return std::get<2>(GetParam()); }

  support::PtyOptions options() const {
    return {.rows = window().rows,
            .columns = window().columns,
            .term = kind().term,
            .colorTerm = kind().colorTerm,
            .locale = locale().locale};
  }

  std::string expectedGlyph(std::uint8_t code) const {
    if (locale().utf8) return std::string(platform::cp437Utf8(code));
    return std::string(1, platform::cp437Ascii(code));
  }

  // What differs between the grid shown at the top left of the terminal and `screen`, one line
  // per cell (at most a few), empty when nothing does.
  std::string gridDifferences(const PtyHarness& game, const TextScreen& screen) const {
    constexpr int kMaxReported = 5;
    std::string report;
    int differences = 0;
    for (int row = 1; row <= kGridRows; ++row) {
      for (int column = 1; column <= kGridColumns; ++column) {
        const std::string difference =
            cellDifference(game.cell(row, column), screen.cell(row, column));
        if (difference.empty()) continue;
        if (++differences <= kMaxReported) {
          report += std::to_string(row) + "," + std::to_string(column) + ": " + difference + "\n";
        }
      }
    }
    if (differences > kMaxReported) {
      report += "... " + std::to_string(differences - kMaxReported) + " more cells\n";
    }
    report += cursorDifference(game, screen);
    return report;
  }

  std::string cellDifference(const TermCell& shown, const console::Cell& wanted) const {
    const int foreground = wanted.attribute & 0x0F;
    const int background = (wanted.attribute >> 4) & 0x07;
    const bool bold = kind().colors == Colors::kAnsi8 && foreground >= 8;
    const bool blink = (wanted.attribute & 0x80) != 0;
    const std::string glyph = shown.glyph.empty() ? " " : shown.glyph;
    std::string difference;
    if (glyph != expectedGlyph(wanted.code)) {
      difference += "glyph \"" + glyph + "\" for code " + std::to_string(wanted.code) + "; ";
    }
    if (!showsColor(kind().colors, shown.foreground, foreground)) {
      difference += "foreground " + describeColor(shown.foreground) + " for colour " +
                    std::to_string(foreground) + "; ";
    }
    if (!showsColor(kind().colors, shown.background, background)) {
      difference += "background " + describeColor(shown.background) + " for colour " +
                    std::to_string(background) + "; ";
    }
    if (shown.bold != bold) difference += bold ? "not bold; " : "bold; ";
    if (shown.blink != blink) difference += blink ? "not blinking; " : "blinking; ";
    return difference;
  }

  static std::string cursorDifference(const PtyHarness& game, const TextScreen& screen) {
    const support::TermCursor cursor = game.cursor();
    if (cursor.visible != screen.cursorShown()) {
      return std::string("cursor ") + (cursor.visible ? "shown" : "hidden") + "\n";
    }
    if (screen.cursorShown() &&
        (cursor.row != screen.cursorRow() || cursor.column != screen.cursorColumn())) {
      return "cursor at " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) +
             ", not " + std::to_string(screen.cursorRow()) + "," +
             std::to_string(screen.cursorColumn()) + "\n";
    }
    return {};
  }

  // Waits until the terminal shows `screen`; fails the test with the differences if it does
  // not.
  void expectGridShows(PtyHarness& game, const TextScreen& screen, std::string_view when) {
    const bool shown = game.waitUntil([&] { return gridDifferences(game, screen).empty(); });
    EXPECT_TRUE(shown) << when << ":\n" << gridDifferences(game, screen) << game.screenText();
  }

  // Every cell beside and below the grid is painted in the border colour.
  void expectBorderAround(const PtyHarness& game) const {
    int wrong = 0;
    std::string first;
    for (int row = 1; row <= game.terminal().rows(); ++row) {
      for (int column = 1; column <= game.terminal().columns(); ++column) {
        if (row <= kGridRows && column <= kGridColumns) continue;
        const TermColor background = game.cell(row, column).background;
        if (showsColor(kind().colors, background, kBorderColor)) continue;
        if (wrong++ == 0) {
          first =
              std::to_string(row) + "," + std::to_string(column) + ": " + describeColor(background);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "cells outside the grid not in the border colour, first " << first;
  }

  void expectNothingButGlyphsAndSequences(const PtyHarness& game) const {
    const std::string& output = game.received();
    EXPECT_TRUE(support::strayControlBytes(output).empty());
    if (locale().utf8) return;
    std::size_t nonAscii = 0;
    for (const char c : output) nonAscii += static_cast<unsigned char>(c) >= 0x80;
    EXPECT_EQ(nonAscii, 0u) << "bytes beyond ASCII for a terminal whose charset is ASCII";
  }
};

TEST_P(TerminalMatrix, ShowsTheGameAsItsScreenHoldsIt) {
  PtyHarness game(options());
  const bool small = window().rows < kGridRows || window().columns < kGridColumns;

  if (small) {
    ASSERT_TRUE(game.waitForText("Finestra troppo piccola")) << game.screenText();
    EXPECT_EQ(game.rowText(1).find("Finestra troppo piccola"), 0u);
    EXPECT_FALSE(game.terminal().contains("Menu'operazioni"));
  } else {
    expectGridShows(game, promptScreen(), "at start-up");
    if (window().rows > kGridRows) expectBorderAround(game);
  }

  if (window().rows != kGridRows || window().columns != kGridColumns) {
    game.resize(kGridRows, kGridColumns);
    expectGridShows(game, promptScreen(), "after the window became 80 x 25");
  }

  game.send(kTypedBytes);
  expectGridShows(game, typedScreen(), "after typing");
  const std::string prompt = "Scrivi il numero corrispondente.>? ";
  const std::string row = game.rowText(promptScreen().cursorRow());
  EXPECT_EQ(row.substr(0, prompt.size() + std::string_view(locale().typedGlyphs).size()),
            prompt + locale().typedGlyphs);

  expectNothingButGlyphsAndSequences(game);
}

std::string configurationName(const ::testing::TestParamInfo<Configuration>& info) {
  const auto& [kind, locale, window] = info.param;
  return std::string(kind.name) + "_" + locale.name + "_" + window.name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMatrix,
                         ::testing::Combine(::testing::ValuesIn(kTerminalKinds),
                                            ::testing::ValuesIn(kLocales),
                                            ::testing::ValuesIn(kWindows)),
                         configurationName);

}  // namespace
