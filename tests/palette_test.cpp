/*
 * Checks how two terminal variables select a colour mode, how PC colours map to ANSI numbers, and
 * which escape sequence leads from one pen to the next. Sequences are compared as whole strings,
 * so parameter order counts too.
 */
#include "platform/terminal/palette.h"

#include <gtest/gtest.h>

namespace {

using platform::ColorMode;
using platform::Pen;
using platform::sgrChange;

TEST(Palette, ColourModeFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorTerm;
    ColorMode expected;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColorMode::kTrueColor},
      {"tmux-256color", "24bit", ColorMode::kTrueColor},
      {"linux", "truecolor", ColorMode::kTrueColor},
      {"xterm-256color", nullptr, ColorMode::kIndexed256},
      {"screen-256color", "", ColorMode::kIndexed256},
      {"xterm", nullptr, ColorMode::kAnsi8},
      {"linux", nullptr, ColorMode::kAnsi8},
      {"vt100", nullptr, ColorMode::kAnsi8},
      {nullptr, nullptr, ColorMode::kAnsi8},
  };
  for (const auto& [term, colorTerm, expected] : cases) {
    EXPECT_EQ(platform::detectColorMode(term, colorTerm), expected)
        << (term ? term : "(unset)") << " / " << (colorTerm ? colorTerm : "(unset)");
  }
}

TEST(Palette, PcColourOrderDiffersFromAnsi) {
  // Bits 0 and 2 trade places, so 1 becomes 4 and 3 becomes 6; bit 3 is dropped, so 8 to 15 repeat
  // 0 to 7.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int color = 0; color < 16; ++color) EXPECT_EQ(platform::ansiColor(color), expected[color]);
}

TEST(Palette, SgrSequencesForEachMode) {
  const Pen yellowOnRed{14, 4, false};
  // With false as the second argument the sequence starts from a reset (0) and states both colours
  // in full.
  EXPECT_EQ(sgrChange(ColorMode::kTrueColor, false, {}, yellowOnRed),
            "\x1b[0;38;2;255;255;85;48;2;170;0;0m");
  EXPECT_EQ(sgrChange(ColorMode::kIndexed256, false, {}, yellowOnRed), "\x1b[0;38;5;227;48;5;124m");
  // Colour 14 is 6 plus the bright bit: 6 maps to ANSI 3, hence 33, and bold (1) carries the bit.
  EXPECT_EQ(sgrChange(ColorMode::kAnsi8, false, {}, yellowOnRed), "\x1b[0;1;33;41m");
  EXPECT_EQ(sgrChange(ColorMode::kAnsi8, false, {}, Pen{1, 0, true}), "\x1b[0;5;34;40m");
}

TEST(Palette, SgrChangesOnlyWhatDiffers) {
  const Pen yellowOnRed{14, 4, false};
  EXPECT_EQ(sgrChange(ColorMode::kTrueColor, true, yellowOnRed, yellowOnRed), "");
  EXPECT_EQ(sgrChange(ColorMode::kIndexed256, true, yellowOnRed, Pen{15, 4, false}),
            "\x1b[38;5;231m");
  // 14 and 6 share their low three bits, so only the intensity changes: 22 ends bold and no colour
  // is sent.
  EXPECT_EQ(sgrChange(ColorMode::kAnsi8, true, yellowOnRed, Pen{6, 4, false}), "\x1b[22m");
  EXPECT_EQ(sgrChange(ColorMode::kAnsi8, true, Pen{6, 4, false}, yellowOnRed), "\x1b[1m");
  EXPECT_EQ(sgrChange(ColorMode::kTrueColor, true, yellowOnRed, Pen{14, 4, true}), "\x1b[5m");
  EXPECT_EQ(sgrChange(ColorMode::kTrueColor, true, Pen{14, 4, true}, yellowOnRed), "\x1b[25m");
  // A bright border is shown as its dark version where backgrounds have only 8 colours.
  EXPECT_EQ(sgrChange(ColorMode::kAnsi8, true, Pen{7, 5, false}, Pen{7, 13, false}), "");
}

}  // namespace
