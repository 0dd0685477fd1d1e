// The terminal display, read back through a terminal emulator: what it writes must make a
// real terminal show the text screen cell by cell, colours included, and must send little.
#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "console/text_screen.h"
#include "platform/cp437.h"
#include "platform/terminal/palette.h"
#include "support/pc_colors.h"
#include "support/pty_harness.h"
#include "support/virtual_terminal.h"

namespace platform {
// googletest finds this by argument-dependent lookup, so it must stand in the options' own
// namespace; failures then name the mode instead of dumping the struct's bytes.
void PrintTo(const DisplayOptions& options, std::ostream* out) {
  *out << (options.colors == ColorMode::kTrueColor    ? "24-bit"
           : options.colors == ColorMode::kIndexed256 ? "256 colours"
                                                      : "8 colours")
       << (options.utf8 ? ", UTF-8" : ", ASCII");
}
}  // namespace platform

namespace {

using console::TextScreen;
using platform::ColorMode;
using platform::DisplayOptions;
using platform::TerminalDisplay;
using support::TermCell;
using support::TermColor;
using support::VirtualTerminal;

using support::kAnsiOfPc;
using support::kNearest256;
using support::kPcRgb;

// A display writing into memory, and an emulator fed with every byte it writes.
class Rendered {
 public:
  // The emulator has its size from its constructor; the display is told the same size by resize,
  // and whatever it writes for that is collected by the first call that takes bytes.
  Rendered(DisplayOptions options, int rows = 25, int columns = 80)
      : fd_(::memfd_create("display", 0)), terminal_(rows, columns) {
    display_ = std::make_unique<TerminalDisplay>(fd_, options);
    display_->resize(rows, columns);
  }
  ~Rendered() { ::close(fd_); }

  // Each returns the bytes the call wrote, after feeding them to the emulator.
  std::string present(const TextScreen& screen) {
    display_->present(screen);
    return take();
  }
  std::string finish(const TextScreen& screen) {
    display_->finish(screen);
    return take();
  }
  std::string ringBell() {
    display_->ringBell();
    return take();
  }
  std::string showHeld() {
    display_->showHeld();
    return take();
  }
  std::string resize(int rows, int columns) {
    // The emulator changes size first, so that what the display writes for the new size is fed to
    // a terminal that already has it.
    terminal_.resize(rows, columns);
    display_->resize(rows, columns);
    return take();
  }

  // Direct access goes round take(): bytes written through display() wait in the file until the
  // next present, finish, showHeld, ringBell or resize. Text fed to terminal() stands for what
  // other programs write.
  VirtualTerminal& terminal() { return terminal_; }
  TerminalDisplay& display() { return *display_; }

 private:
  // Reads what was written since the last call, feeds it to the emulator once and returns it.
  // pread goes by `read_` and leaves the file's own offset alone, so the next write still lands at
  // the end. 70000 new bytes come in two reads, 65536 and 4464, and a third that gets 0 ends the
  // loop.
  std::string take() {
    std::string bytes;
    std::array<char, 65536> buffer;
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(read_));
      if (got <= 0) break;
      bytes.append(buffer.data(), static_cast<std::size_t>(got));
      read_ += static_cast<std::size_t>(got);
    }
    terminal_.feed(bytes);
    return bytes;
  }

  int fd_;
  std::size_t read_ = 0;
  VirtualTerminal terminal_;
  std::unique_ptr<TerminalDisplay> display_;
};

// The game's screen set-up: yellow on red, light magenta border, all cleared.
TextScreen gameScreen() {
  TextScreen screen;
  screen.setColors(14, 4, 13);
  screen.clearScreen();
  return screen;
}

// Every attribute (the 16 foregrounds, 8 backgrounds, blink or not) and every code, spread
// over the whole grid.
TextScreen everyAttributeAndCode() {
  TextScreen screen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // `n` counts the cells from 0 to 1999, and foregrounds 16 to 31 are the 16 colours blinking.
      // The pattern repeats after 256 cells, so each code has one attribute: cell (1,42) is n =
      // 41, code 41, foreground 41 % 32 = 9 on background 41 / 32 = 1, and n = 255 gives
      // foreground 31 on background 7.
      const int n = (row - 1) * 80 + (column - 1);
      screen.moveCursor(row, column);
      screen.setColors(n % 32, n / 32 % 8, 0);
      screen.putChars(std::string(1, static_cast<char>(n % 256)));
    }
  }
  return screen;
}

// Checks the form of the colour as well as its value: 24-bit mode must not fall back on a palette
// index, the other two must use one. With 8 colours only the low three bits count, so 14 is looked
// up as 14 & 7 = 6, and its brightness is left to the bold check in expectShows.
void expectColor(ColorMode mode, const TermColor& shown, int color, const std::string& where) {
  switch (mode) {
    case ColorMode::kTrueColor:
      EXPECT_FALSE(shown.index.has_value()) << where;
      EXPECT_EQ(shown.rgb(), kPcRgb[color]) << where;
      break;
    case ColorMode::kIndexed256:
      EXPECT_EQ(shown.index, kNearest256[color]) << where;
      break;
    case ColorMode::kAnsi8:
      EXPECT_EQ(shown.index, kAnsiOfPc[color & 7]) << where;
      break;
  }
}

// The emulator shows `screen`'s grid: glyphs, colours, bold for bright foregrounds in the
// 8-colour mode, blink.
void expectShows(const VirtualTerminal& terminal, const TextScreen& screen,
                 DisplayOptions options) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const console::Cell& cell = screen.cell(row, column);
      const TermCell shown = terminal.cell(row, column);
      const std::string where = "at (" + std::to_string(row) + "," + std::to_string(column) +
                                ") code " + std::to_string(cell.code) + " attribute " +
                                std::to_string(cell.attribute);
      const std::string glyph = options.utf8 ? std::string(platform::cp437Utf8(cell.code))
                                             : std::string(1, platform::cp437Ascii(cell.code));
      EXPECT_EQ(shown.glyph, glyph) << where;
      // The attribute byte holds the foreground in bits 0 to 3, the background in bits 4 to 6 and
      // blink in bit 7: 0x4E is 14 on 4, steady, and 0xCE the same blinking.
      expectColor(options.colors, shown.foreground, cell.attribute & 15, where);
      expectColor(options.colors, shown.background, (cell.attribute >> 4) & 7, where);
      EXPECT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << where;
      EXPECT_EQ(shown.bold, options.colors == ColorMode::kAnsi8 && (cell.attribute & 8) != 0)
          << where;
      // HasFailure covers the whole test, so after an earlier failed check just the first cell is
      // compared.
      if (::testing::Test::HasFailure()) return;  // one cell's story is enough
    }
  }
}

// Becomes part of a test's name, where googletest takes only letters, digits and underscores, so
// PrintTo's wording would not do.
std::string modeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return "TrueColor";
    case ColorMode::kIndexed256:
      return "Indexed256";
    case ColorMode::kAnsi8:
      return "Ansi8";
  }
  return "?";
}

class EachMode : public ::testing::TestWithParam<DisplayOptions> {};

TEST_P(EachMode, ShowsEveryCellWithItsGlyphAndColours) {
  Rendered rendered(GetParam());
  const TextScreen screen = everyAttributeAndCode();
  rendered.present(screen);
  expectShows(rendered.terminal(), screen, GetParam());
}

TEST_P(EachMode, ControlCodesOfTheGridNeverReachTheTerminalAsControls) {
  Rendered rendered(GetParam());
  TextScreen screen = gameScreen();
  std::string controls;
  for (int code = 0; code < 32; ++code) controls += static_cast<char>(code);
  controls += '\x7f';
  screen.printText(controls);
  const std::string bytes = rendered.present(screen);
  // The raw bytes are checked because an emulator could act on a control and still end up with the
  // right picture.
  EXPECT_TRUE(support::strayControlBytes(bytes).empty());
  expectShows(rendered.terminal(), screen, GetParam());
}

TEST_P(EachMode, PaintsTheSpaceAroundTheGridInTheBorderColour) {
  Rendered rendered(GetParam(), 30, 100);
  rendered.present(gameScreen());
  // These are cells touching the grid on the right and below, and cells at the window's far edges,
  // where an incomplete fill would show.
  for (const auto& [row, column] : {std::pair{1, 81}, {1, 100}, {25, 81}, {26, 1}, {30, 100}}) {
    const TermCell cell = rendered.terminal().cell(row, column);
    const std::string where = "at (" + std::to_string(row) + "," + std::to_string(column) + ")";
    EXPECT_TRUE(cell.glyph.empty() || cell.glyph == " ") << where;
    if (GetParam().colors == ColorMode::kAnsi8) {
      EXPECT_EQ(cell.background.index, kAnsiOfPc[13 & 7]) << where;  // no bright backgrounds
    } else {
      expectColor(GetParam().colors, cell.background, 13, where);
    }
  }
  expectShows(rendered.terminal(), gameScreen(), GetParam());
}

// ASCII glyphs are tried with 8 colours alone; the last function names the cases, such as
// TrueColorUtf8 or Ansi8Ascii.
INSTANTIATE_TEST_SUITE_P(Modes, EachMode,
                         ::testing::Values(DisplayOptions{ColorMode::kTrueColor, true},
                                           DisplayOptions{ColorMode::kIndexed256, true},
                                           DisplayOptions{ColorMode::kAnsi8, true},
                                           DisplayOptions{ColorMode::kAnsi8, false}),
                         [](const auto& info) {
                           return modeName(info.param.colors) +
                                  (info.param.utf8 ? "Utf8" : "Ascii");
                         });

class Display : public ::testing::Test {
 protected:
  Rendered rendered{{ColorMode::kTrueColor, true}};
  TextScreen screen = gameScreen();
};

TEST_F(Display, SendsNothingWhenNothingChanged) {
  rendered.present(screen);
  EXPECT_EQ(rendered.present(screen), "");
}

TEST_F(Display, SendsOnlyTheChangedCell) {
  rendered.present(screen);
  screen.moveCursor(4, 40);
  screen.printText("7");
  const std::string bytes = rendered.present(screen);
  // ESC [4;40H takes 7 bytes and the digit one, 8 in all; the limit leaves no room for a 24-bit
  // colour, so one sent again would fail here.
  EXPECT_LE(bytes.size(), 12u) << bytes;  // a cursor move and the digit
  EXPECT_EQ(rendered.terminal().cell(4, 40).glyph, "7");
  expectShows(rendered.terminal(), screen, {ColorMode::kTrueColor, true});
}

TEST_F(Display, ChangesColourOnlyWhenItChanges) {
  rendered.present(screen);
  screen.setColors(15, 1, 13);
  screen.moveCursor(10, 1);
  screen.printText("Ancora");
  const std::string bytes = rendered.present(screen);
  // Each sequence is counted by its opening ESC [, so foreground and background have to change
  // together in one.
  std::size_t sequences = 0;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    ++sequences;
  }
  EXPECT_EQ(sequences, 2u) << bytes;  // one move, one colour change for six cells
  expectShows(rendered.terminal(), screen, {ColorMode::kTrueColor, true});
}

TEST_F(Display, CursorIsVisibleOnlyWhenTheScreenShowsIt) {
  screen.moveCursor(8, 30);
  rendered.present(screen);
  EXPECT_FALSE(rendered.terminal().cursor().visible);

  // No cell changes from here on, so the cursor's state has to be sent by itself.
  screen.setCursorShown(true);
  rendered.present(screen);
  const support::TermCursor cursor = rendered.terminal().cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 8);
  EXPECT_EQ(cursor.column, 30);

  screen.setCursorShown(false);
  rendered.present(screen);
  EXPECT_FALSE(rendered.terminal().cursor().visible);
}

TEST_F(Display, CursorOfAHeldBackScrollStandsOnTheLastCellWritten) {
  screen.moveCursor(24, 1);
  // 80 characters fill row 24 and leave the cursor waiting to wrap, with no column 81 to stand on.
  screen.putChars(std::string(80, 'x'));
  ASSERT_TRUE(screen.pendingWrap());
  screen.setCursorShown(true);
  rendered.present(screen);
  EXPECT_EQ(rendered.terminal().cursor().row, 24);
  EXPECT_EQ(rendered.terminal().cursor().column, 80);
  expectShows(rendered.terminal(), screen, {ColorMode::kTrueColor, true});
}

TEST_F(Display, WritingTheLastCellOfAnExactWindowScrollsNothing) {
  // The B lands in (25,80), the window's last cell. Had the display made the terminal scroll
  // there, the word on row 1 would be gone and the comparison would fail.
  screen.moveCursor(25, 79);
  screen.printText("AB");
  screen.moveCursor(1, 1);
  screen.printText("top");
  rendered.present(screen);
  expectShows(rendered.terminal(), screen, {ColorMode::kTrueColor, true});
}

TEST_F(Display, RedrawPaintsEverythingAgainWhateverTheTerminalShows) {
  Rendered roomy({ColorMode::kTrueColor, true}, 30, 100);
  screen.moveCursor(8, 10);
  screen.printText("Scrivi");
  screen.setCursorShown(true);
  roomy.present(screen);
  // Others used the terminal meanwhile: colours and cursor reset, lines written anywhere.
  roomy.terminal().feed("\x1b[0m\x1b[?25h\x1b[26;1H\r\n$ fg\r\n\x1b[3;1Hx");
  // Without this, present would send only the differences from what it last drew and leave the
  // foreign text standing.
  roomy.display().redraw();
  roomy.present(screen);
  expectShows(roomy.terminal(), screen, {ColorMode::kTrueColor, true});
  // Row 27 took the foreign text and row 28 the cursor after it; (3,100) is border beside the row
  // where the x was written.
  for (const auto& [row, column] : {std::pair{27, 1}, {28, 1}, {3, 100}}) {
    EXPECT_EQ(roomy.terminal().cell(row, column).background.rgb(), kPcRgb[13])
        << row << "," << column;
  }
  const support::TermCursor cursor = roomy.terminal().cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 8);
  EXPECT_EQ(cursor.column, 16);
}

TEST(DisplayHold, WritesNothingUntilShownThenTheLastScreenInFull) {
  Rendered rendered({ColorMode::kIndexed256, true}, 25, 80);
  rendered.display().hold();
  TextScreen screen;
  EXPECT_EQ(rendered.present(screen), "");
  screen = gameScreen();
  screen.printText("Menu");
  EXPECT_EQ(rendered.present(screen), "");
  EXPECT_EQ(rendered.resize(30, 100), "") << "a new size is only noted";

  EXPECT_FALSE(rendered.showHeld().empty());
  // Both the content and the size have changed since hold was called; the one showHeld has to draw
  // the latest of each, border included.
  expectShows(rendered.terminal(), screen, {ColorMode::kIndexed256, true});
  EXPECT_EQ(rendered.terminal().cell(30, 100).background.index, kNearest256[13]);
  EXPECT_EQ(rendered.showHeld(), "");
  EXPECT_EQ(rendered.present(screen), "") << "shown once, then only what changes";
}

// showHeld is not called here, so ringBell's own bytes must hold the whole picture and end with
// the bell.
TEST(DisplayHold, TheBellShowsTheHeldScreenFirst) {
  Rendered rendered({ColorMode::kIndexed256, true}, 25, 80);
  rendered.display().hold();
  TextScreen screen = gameScreen();
  screen.printText("Menu");
  rendered.present(screen);
  const std::string bytes = rendered.ringBell();
  expectShows(rendered.terminal(), screen, {ColorMode::kIndexed256, true});
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\x07');
}

TEST_F(Display, RingsTheBell) {
  EXPECT_EQ(rendered.ringBell(), "\x07");
  EXPECT_EQ(rendered.terminal().bellCount(), 1);
}

TEST(DisplayWindow, ShowsANoticeInASmallWindowAndTheWholeGridWhenItGrows) {
  Rendered rendered({ColorMode::kIndexed256, true}, 25, 80);
  TextScreen screen = gameScreen();
  screen.printText("Operazione");
  rendered.present(screen);

  // One row fewer than the grid's 25 is already too small.
  rendered.resize(24, 80);
  EXPECT_EQ(rendered.terminal().rowText(1).substr(0, platform::kWindowTooSmall.size()),
            platform::kWindowTooSmall);
  EXPECT_FALSE(rendered.terminal().cursor().visible);
  // The game goes on meanwhile; nothing of it is drawn.
  screen.moveCursor(5, 1);
  screen.printText("Ancora");
  EXPECT_EQ(rendered.present(screen), "");

  // No present follows, so resize itself has to draw the screen, with the text that was handed
  // over while only the notice showed.
  rendered.resize(30, 90);
  expectShows(rendered.terminal(), screen, {ColorMode::kIndexed256, true});
  EXPECT_EQ(rendered.terminal().cell(30, 90).background.index, kNearest256[13]);
}

TEST(DisplayWindow, NoticeIsCutToANarrowWindow) {
  Rendered rendered({ColorMode::kAnsi8, true}, 10, 20);
  const std::string bytes = rendered.present(gameScreen());
  // The whole 20-column row is compared, and row 2 must be blank, so a notice that wrapped would
  // be caught.
  EXPECT_EQ(rendered.terminal().rowText(1), std::string(platform::kWindowTooSmall.substr(0, 20)));
  EXPECT_EQ(rendered.terminal().rowText(2), std::string(20, ' '));
  EXPECT_TRUE(support::strayControlBytes(bytes).empty());
}

TEST(DisplayWindow, RedrawsEverythingWhenTheWindowChangesSize) {
  Rendered rendered({ColorMode::kTrueColor, true}, 25, 80);
  TextScreen screen = gameScreen();
  screen.printText("Punteggio");
  rendered.present(screen);
  // A window that grows may show anything where it was not drawn before.
  rendered.terminal().resize(40, 120);
  // The emulator is resized and cleared by hand, since Rendered::resize leaves no moment between
  // the two resizes to spoil the picture. What the display writes for its own resize is fed with
  // the present that follows.
  rendered.terminal().feed("\x1b[2J");
  rendered.display().resize(40, 120);
  rendered.present(screen);
  expectShows(rendered.terminal(), screen, {ColorMode::kTrueColor, true});
  EXPECT_EQ(rendered.terminal().cell(40, 120).background.rgb(), kPcRgb[13]);
}

// The parameter is the window's rows and columns: one case is exactly the grid's size, the other
// has room around it.
class Finish : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Finish, LeavesTheLastScreenAndPutsThePromptOnAFreshLineBelow) {
  const auto [rows, columns] = GetParam();
  Rendered rendered({ColorMode::kTrueColor, true}, rows, columns);
  TextScreen screen = gameScreen();
  screen.moveCursor(20, 10);
  screen.printText("Arrivederci");
  rendered.present(screen);
  rendered.finish(screen);

  const support::TermCursor cursor = rendered.terminal().cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.column, 1);
  // With no line below the grid, the window scrolls by one to make one.
  const int scrolled = rows > 25 ? 0 : 1;
  // At 25 x 80 the text written on row 20 is found on row 19 and the prompt is on row 25; at 30 x
  // 100 nothing moves and the prompt is on row 26.
  EXPECT_EQ(cursor.row, rows > 25 ? 26 : rows);
  EXPECT_EQ(rendered.terminal().rowText(20 - scrolled).substr(9, 11), "Arrivederci");
  EXPECT_EQ(rendered.terminal().cell(20 - scrolled, 10).background.rgb(), kPcRgb[4]);
  if (columns > 80) {
    // The border beside the grid must go back to the terminal's own colour at the end.
    EXPECT_TRUE(rendered.terminal().cell(1, 81).background.isDefault);
  }
  // What the shell writes next comes out in the terminal's own colours.
  rendered.terminal().feed("$");
  // `cursor` is a copy taken before the `$` was fed, so it still names the prompt's cell.
  const TermCell prompt = rendered.terminal().cell(cursor.row, 1);
  EXPECT_EQ(prompt.glyph, "$");
  EXPECT_TRUE(prompt.foreground.isDefault);
  EXPECT_TRUE(prompt.background.isDefault);
  for (int column = 2; column <= columns; ++column) {
    EXPECT_TRUE(rendered.terminal().cell(cursor.row, column).background.isDefault) << column;
  }
  // Nothing more is written after the end.
  EXPECT_EQ(rendered.present(screen), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, Finish, ::testing::Values(std::pair{25, 80}, std::pair{30, 100}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
