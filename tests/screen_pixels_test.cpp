// The PC's screen in pixels: cells in their exact colours with their glyphs, blinking cells
// and the underline cursor in each phase, the border, every code's glyph, and the blink rates.
#include "platform/pixels/screen_pixels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/pixels/cp437_glyphs.h"
#include "platform/pixels/screen_painter.h"
#include "support/pc_colors.h"

namespace platform {
namespace {

using console::TextScreen;
using support::kPcRgb;

// The first flag is for the blinking cells, the second for the cursor.
constexpr BlinkPhases kBothShown{true, true};
constexpr BlinkPhases kCellsHidden{false, true};
constexpr BlinkPhases kCursorLeftOut{true, false};
constexpr BlinkPhases kBothHidden{false, false};

// The frame pixel at (x, y) of the cell in `row`, `column` (1-based) of an 80-column screen.
std::uint32_t cellPixel(const PixelFrame& frame, int row, int column, int x, int y) {
  // Rows and columns count from 1, pixels from 0. The cell at row 12, column 40 starts 39 * 8 =
  // 312 pixels right of the border and 11 * 16 = 176 below it.
  return frame.at(kBorderPixelsX + (column - 1) * kGlyphWidth + x,
                  kBorderPixelsY + (row - 1) * kGlyphHeight + y);
}

bool glyphBit(std::uint8_t code, int x, int y) {
  // The highest bit of a row's byte is the leftmost pixel, so x = 0 tests 0x80 and x = 7 tests
  // 0x01.
  return (kCp437Glyphs[code][static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
}

// --- One cell in every combination that changes its picture. ---

struct CellCase {
  const char* name;
  std::uint8_t code;
  int foreground;  // as setColors takes it: 16..31 blink
  int background;
  BlinkPhases phases;
  // Whether the cursor is both put back on the cell and shown; otherwise it is hidden and stands
  // one column further on.
  bool cursorOnCell;
  // What the cell must show.
  bool glyphShown;
  // Kept apart from glyphShown because the cursor does not blink with the cell: its underline can
  // stand in a cell whose glyph is hidden.
  bool underlined;
};

// Colours 16 to 31 are the colours 0 to 15 with blinking, so 30 is blinking 14. Backgrounds have
// just eight colours: 12 must look like 4. The cases pair blinking and steady cells with both
// halves of the blink, and a shown cursor with both halves of its own.
const CellCase kCellCases[] = {
    {"YellowOnRed", 'A', 14, 4, kBothShown, false, true, false},
    {"WhiteOnBlue", '7', 15, 1, kBothShown, false, true, false},
    {"DarkOnLightGrey", 'g', 0, 7, kBothShown, false, true, false},
    {"BrightBackgroundActsAsDark", 'x', 14, 12, kBothShown, false, true, false},
    {"BlinkingShownHalf", 'B', 30, 4, kBothShown, false, true, false},
    {"BlinkingHiddenHalf", 'B', 30, 4, kCellsHidden, false, false, false},
    {"SteadyCellInTheHiddenHalf", 'C', 14, 4, kCellsHidden, false, true, false},
    {"CursorDrawnHalf", 'D', 14, 4, kBothShown, true, true, true},
    {"CursorLeftOutHalf", 'D', 14, 4, kCursorLeftOut, true, true, false},
    {"CursorOnAHiddenBlinkingCell", 'E', 30, 4, kCellsHidden, true, false, true},
    {"CursorLeftOutOnAHiddenBlinkingCell", 'E', 30, 4, kBothHidden, true, false, false},
    {"CursorOnABlank", ' ', 7, 0, kBothShown, true, true, true},
    {"PictureCode", 3, 12, 0, kBothShown, false, true, false},
    {"LineDrawing", 201, 11, 1, kBothShown, false, true, false},
};

// GoogleTest finds this function through the argument's namespace and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const CellCase& cellCase, std::ostream* out) {
  *out << cellCase.name;
}

class CellPixels : public ::testing::TestWithParam<CellCase> {};

// Works out each pixel of one cell from the glyph table and the reference palette, and compares it
// with the rendered frame. The expected result does not go through any drawing code, so a mistake
// there cannot hide itself.
TEST_P(CellPixels, ShowTheGlyphInItsColoursInThePhase) {
  const CellCase& wanted = GetParam();
  constexpr int kRow = 12, kColumn = 40;
  TextScreen screen;
  screen.setColors(wanted.foreground, wanted.background, 13);
  screen.moveCursor(kRow, kColumn);
  screen.putChars(std::string(1, static_cast<char>(wanted.code)));
  // Printing moved the cursor on; it goes back onto the cell for the cases that want it there.
  if (wanted.cursorOnCell) screen.moveCursor(kRow, kColumn);
  // This is the screen's own switch. The underline appears when it is on and the cursor's blink
  // phase is also the drawn one.
  screen.setCursorShown(wanted.cursorOnCell);

  PixelFrame frame;
  renderScreen(screen, wanted.phases, frame);

  // Masking with 15 takes off the blink: 30 becomes 14. For the background, masking with 7 takes
  // off the bright bit: 12 becomes 4.
  const std::uint32_t foreground = kPcRgb[wanted.foreground & 15];
  const std::uint32_t background = kPcRgb[wanted.background & 7];
  // Wrong pixels are counted and just the first is described, so that a shifted glyph gives one
  // message instead of up to 128.
  int wrong = 0;
  std::string first;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The underline has the cell's foreground colour, and it merges with any glyph pixels in
      // those rows.
      const bool ink = (wanted.glyphShown && glyphBit(wanted.code, x, y)) ||
                       (wanted.underlined && y >= kCursorFirstRow && y <= kCursorLastRow);
      const std::uint32_t shown = cellPixel(frame, kRow, kColumn, x, y);
      if (shown == (ink ? foreground : background)) continue;
      if (wrong++ == 0) {
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(shown);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels wrong, first " << first;
  // The cursor's underline lies in rows 13 and 14 of the PC's 16.
  EXPECT_EQ(kCursorFirstRow, 13);
  EXPECT_EQ(kCursorLastRow, 14);
}

// GoogleTest needs test names that are unique and made of letters and digits, so a new case's name
// must keep to that.
INSTANTIATE_TEST_SUITE_P(Cells, CellPixels, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each picture is compared with the same cleared screen, drawn in the phase that would show a
// cursor if there were one to show.
TEST(CursorPixels, NoUnderlineWhileTheScreenHidesTheCursorOrItStandsPastTheLastColumn) {
  TextScreen screen;
  screen.setColors(14, 4, 13);
  screen.clearScreen();
  PixelFrame plain;
  renderScreen(screen, kBothShown, plain);

  PixelFrame frame;
  screen.moveCursor(5, 5);
  renderScreen(screen, kBothShown, frame);  // shown by nothing: the game keeps it hidden
  EXPECT_EQ(frame.pixels, plain.pixels);

  // 80 characters from (24,1) leave the cursor past the last column, owing a scroll.
  screen.moveCursor(24, 1);
  // Blanks in the colours of the cleared screen leave the cells as they were, so only a stray
  // underline could make the frames differ.
  screen.putChars(std::string(80, ' '));
  ASSERT_TRUE(screen.pendingWrap());
  screen.setCursorShown(true);
  renderScreen(screen, kBothShown, frame);
  EXPECT_EQ(frame.pixels, plain.pixels);
}

// Goes through all 16 border colours. The grid is filled with blanks on red, so a border that runs
// into the grid is counted as well as one that falls short of it.
TEST(BorderPixels, EveryPixelAroundTheGridIsTheBorderColour) {
  EXPECT_EQ(kFramePixelWidth, 640 + 2 * kBorderPixelsX);
  EXPECT_EQ(kFramePixelHeight, 400 + 2 * kBorderPixelsY);
  for (int border = 0; border < 16; ++border) {
    TextScreen screen;
    screen.setColors(14, 4, border);
    screen.clearScreen();
    PixelFrame frame;
    renderScreen(screen, kBothShown, frame);
    int wrongBorder = 0;
    int wrongGrid = 0;
    for (int y = 0; y < kFramePixelHeight; ++y) {
      for (int x = 0; x < kFramePixelWidth; ++x) {
        const bool inGrid = x >= kBorderPixelsX && x < kBorderPixelsX + kGridPixelWidth &&
                            y >= kBorderPixelsY && y < kBorderPixelsY + kGridPixelHeight;
        if (inGrid) {
          // The comparison adds 1 for a wrong pixel and 0 for a right one.
          wrongGrid += frame.at(x, y) != kPcRgb[4];  // blanks, red background
        } else {
          wrongBorder += frame.at(x, y) != kPcRgb[border];
        }
      }
    }
    EXPECT_EQ(wrongBorder, 0) << "border " << border;
    EXPECT_EQ(wrongGrid, 0) << "border " << border;
  }
}

// Uses the last column, where a wrong cell width shows most: the cell has to end exactly where the
// border begins.
TEST(FortyColumnPixels, EachCellIsTwiceAsWideWithEveryGlyphPixelDoubled) {
  TextScreen screen;
  screen.setLineWidth(40);
  screen.setColors(15, 1, 2);
  screen.moveCursor(3, 40);
  screen.putChars("M");
  PixelFrame frame;
  renderScreen(screen, kBothShown, frame);
  // 39 cells of 16 pixels, 624 in all, come before column 40, which fills the last 16 of the
  // grid's 640.
  const int left = kBorderPixelsX + 39 * 2 * kGlyphWidth;
  const int top = kBorderPixelsY + 2 * kGlyphHeight;
  int wrong = 0;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < 2 * kGlyphWidth; ++x) {
      // Halving x makes two frame pixels share one glyph pixel: 6 and 7 both read the glyph's
      // column 3. Rows are not doubled.
      const std::uint32_t wanted = glyphBit('M', x / 2, y) ? kPcRgb[15] : kPcRgb[1];
      wrong += frame.at(left + x, top + y) != wanted;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(frame.at(kBorderPixelsX + kGridPixelWidth, top), kPcRgb[2]);  // the border after it
}

// Two screens count as the same picture when nothing visible differs, whatever else in their state
// does. That covers the position of a hidden cursor and the colours set for later printing.
TEST(SamePicture, OnlyWhatShowsCounts) {
  TextScreen before;
  before.setColors(14, 4, 13);
  before.clearScreen();
  TextScreen after = before;
  after.moveCursor(10, 10);  // the cursor is hidden: nothing shows it moved
  EXPECT_TRUE(samePicture(before, after));

  after.setCursorShown(true);
  EXPECT_FALSE(samePicture(before, after));
  // Copied from the screen with the cursor shown, so the move alone makes the difference.
  TextScreen moved = after;
  moved.moveCursor(10, 11);
  EXPECT_FALSE(samePicture(after, moved));

  TextScreen written = before;
  written.putChars("x");
  EXPECT_FALSE(samePicture(before, written));
  // Copied from `before` again, so the border colour is the one thing changed. The next setColors
  // puts border 13 back and leaves just the printing colour different.
  TextScreen bordered = before;
  bordered.setColors(14, 4, 1);
  EXPECT_FALSE(samePicture(before, bordered));
  bordered.setColors(10, 4, 13);  // a new attribute alone changes no cell
  EXPECT_TRUE(samePicture(before, bordered));
}

// Whether every pixel that differs between `a` and `b` lies in `area`.
bool differencesInside(const PixelFrame& a, const PixelFrame& b, const PixelArea& area) {
  for (int y = 0; y < kFramePixelHeight; ++y) {
    for (int x = 0; x < kFramePixelWidth; ++x) {
      // The area's right and bottom edges are exclusive: left 8 with width 8 covers x from 8 to
      // 15.
      const bool inside = x >= area.left && x < area.left + area.width && y >= area.top &&
                          y < area.top + area.height;
      if (!inside && a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

// Applies a chain of changes to one frame kept throughout, and after each compares it with a frame
// rendered from nothing. A pixel left stale by one step is caught at that step.
TEST(RenderChanges, DrawsWhatChangedIntoTheSameFrameAsAWholeRender) {
  struct Step {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*change)(TextScreen&);
    BlinkPhases phases;
  };
  // The order matters, as each step starts from the screen and phases the one before it left.
  // Steps with an empty change turn just a blink phase. The cursor stays shown from its first step
  // on, so later steps also have to keep or remove its underline correctly.
  const Step kSteps[] = {
      {"Text", [](TextScreen& s) { s.putChars("Numerandia"); }, kBothShown},
      {"CursorShown", [](TextScreen& s) { s.setCursorShown(true); }, kBothShown},
      {"CursorLeftOut", [](TextScreen&) {}, kCursorLeftOut},
      {"CursorMoved", [](TextScreen& s) { s.moveCursor(20, 70); }, kBothShown},
      {"BlinkingText",
       [](TextScreen& s) {
         s.setColors(31, 1, 13);
         s.putChars("*");
       },
       kBothShown},
      {"BlinkHidden", [](TextScreen&) {}, kCellsHidden},
      {"Scroll", [](TextScreen& s) { s.scrollUp(); }, kCellsHidden},
      {"Border", [](TextScreen& s) { s.setColors(14, 4, 2); }, kBothShown},
      {"Cleared", [](TextScreen& s) { s.clearScreen(); }, kBothShown},
      {"FortyColumns", [](TextScreen& s) { s.setLineWidth(40); }, kBothShown},
  };
  TextScreen before;
  BlinkPhases beforePhases = kBothShown;
  PixelFrame incremental;
  // renderChanges needs a frame that already holds the old picture, so the first one is drawn
  // whole.
  renderScreen(before, beforePhases, incremental);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    TextScreen now = before;
    step.change(now);
    // Copied now because renderChanges overwrites the frame in place, and the old pixels are
    // needed to check the area.
    const PixelFrame previous = incremental;
    const std::optional<PixelArea> area =
        renderChanges(before, beforePhases, now, step.phases, incremental);
    PixelFrame whole;
    renderScreen(now, step.phases, whole);
    EXPECT_EQ(incremental.pixels, whole.pixels);
    // The area may be larger than the change but must not miss a pixel of it, or a display copying
    // just that area would show old pixels. No area means that the frame must be unchanged.
    if (area) {
      EXPECT_TRUE(differencesInside(previous, whole, *area));
    } else {
      EXPECT_EQ(previous.pixels, whole.pixels);
    }
    before = now;
    beforePhases = step.phases;
  }
  // Nothing changed: nothing drawn.
  EXPECT_FALSE(renderChanges(before, beforePhases, before, beforePhases, incremental).has_value());
}

// The painter a display keeps: the whole frame first, then only what a new screen or a turn
// of a blink phase the screen shows changes, and the time of the next such turn.
TEST(ScreenPainter, PaintsWhatChangedAndTellsWhenTheCursorTurnsNext) {
  // The same frame has to be passed to every paintAt, since later calls draw only the parts that
  // changed.
  ScreenPainter painter;
  PixelFrame frame;
  TextScreen screen;
  screen.putChars("Numerandia");
  painter.setScreen(screen);
  // The first paint covers everything, because the frame holds no earlier picture to build on.
  EXPECT_EQ(painter.paintAt(0, frame), kWholeFrame);
  EXPECT_EQ(painter.nextChange(), std::nullopt) << "nothing blinks";
  // Time has passed, but with nothing blinking on the screen it changes nothing.
  EXPECT_EQ(painter.paintAt(10'000, frame), std::nullopt) << "the same picture";

  screen.setCursorShown(true);
  painter.setScreen(screen);
  // In the cursor's drawn half, which begins at 0.
  const auto cursorDrawn = painter.paintAt(20'000, frame);
  ASSERT_TRUE(cursorDrawn.has_value());
  // One glyph wide: showing the cursor redraws its cell, not the row or the screen.
  EXPECT_EQ(cursorDrawn->width, kGlyphWidth);
  const std::int64_t turn = nextBlinkChangeAfter(20'000);
  // The painter gives the next turn as a time, so a display can wait until then instead of
  // polling.
  EXPECT_EQ(painter.nextChange(), turn);

  EXPECT_EQ(painter.paintAt(turn, frame), cursorDrawn) << "the cursor's cell alone";
  // Although the last paint touched one cell, the frame as a whole must equal a full render at
  // that time.
  PixelFrame whole;
  renderScreen(screen, blinkPhasesAt(turn), whole);
  EXPECT_EQ(frame.pixels, whole.pixels);
}

// --- The glyphs themselves. ---

bool blank(const GlyphBitmap& glyph) {
  for (const std::uint8_t row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

// The set refuses a bitmap it already holds, so two codes drawn alike fail at the second one. The
// three blanks share an empty bitmap and are therefore left out of the set.
TEST(Glyphs, EveryCodeHasAGlyphOfItsOwnAndOnlyTheThreeBlanksAreBlank) {
  std::set<GlyphBitmap> seen;
  for (int code = 0; code < 256; ++code) {
    const GlyphBitmap& glyph = kCp437Glyphs[static_cast<std::size_t>(code)];
    const bool isBlank = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(blank(glyph), isBlank) << "code " << code;
    if (!isBlank) {
      EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    }
  }
}

// Rows outside a block's range must be empty, not merely unchecked. As the highest bit is the
// leftmost pixel, 0xF0 is the left four pixels and 0x0F the right four.
TEST(Glyphs, TheBlockElementsFillTheirPartOfTheCell) {
  struct Block {
    std::uint8_t code;
    int firstRow, lastRow;  // the rows it fills
    std::uint8_t bits;      // and in them these pixels
  };
  const Block kBlocks[] = {
      {219, 0, 15, 0xFF},  // full block
      {220, 8, 15, 0xFF},  // lower half
      {223, 0, 7, 0xFF},   // upper half
      {221, 0, 15, 0xF0},  // left half
      {222, 0, 15, 0x0F},  // right half
  };
  for (const Block& block : kBlocks) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      const bool filled = row >= block.firstRow && row <= block.lastRow;
      EXPECT_EQ(kCp437Glyphs[block.code][static_cast<std::size_t>(row)], filled ? block.bits : 0)
          << "code " << int{block.code} << ", row " << row;
    }
  }
}

// --- Blinking. ---

struct Change {
  // The first microsecond at which the new phases hold.
  std::int64_t at;
  BlinkPhases phases;
};

// The phase changes from 0 to `until`, each with the phases it brings.
std::vector<Change> changesUntil(std::int64_t until) {
  std::vector<Change> changes;
  // The next change is strictly later than the time asked about, so each pass moves on and the
  // loop ends.
  for (std::int64_t at = nextBlinkChangeAfter(0); at < until; at = nextBlinkChangeAfter(at)) {
    changes.push_back({at, blinkPhasesAt(at)});
    // One microsecond earlier the phases of the previous change must still hold. This change is
    // already in the list, so the previous one is second from the end; for the first change it is
    // the phases at 0.
    EXPECT_EQ(blinkPhasesAt(at - 1),
              changes.size() > 1 ? changes[changes.size() - 2].phases : blinkPhasesAt(0))
        << "the phases changed before " << at;
  }
  return changes;
}

// Sixteen frames at 59.92 a second take about 0.267 s, so ten seconds hold 37 changes of the cells
// and, at half that length, 74 of the cursor. A full blink is two halves, about 0.534 s, which is
// 1.873 a second.
TEST(Blinking, CellsAtAbout1Point9HertzAndTheCursorTwiceAsFastHalfShownHalfHidden) {
  EXPECT_EQ(blinkPhasesAt(0), kBothShown);
  constexpr std::int64_t kTenSeconds = 10'000'000;
  const std::vector<Change> changes = changesUntil(kTenSeconds);
  std::vector<std::int64_t> cellChanges;
  std::vector<std::int64_t> cursorChanges;
  BlinkPhases before = kBothShown;
  for (const Change& change : changes) {
    // A change of the cells falls together with a change of the cursor, so one entry can go into
    // both lists.
    if (change.phases.blinkingCellsShown != before.blinkingCellsShown) {
      cellChanges.push_back(change.at);
    }
    if (change.phases.cursorShown != before.cursorShown) cursorChanges.push_back(change.at);
    EXPECT_FALSE(change.phases == before) << "a change that changes nothing at " << change.at;
    before = change.phases;
  }
  // 59.92 frames a second; cells change every 16 frames, the cursor every 8.
  ASSERT_EQ(cellChanges.size(), 37u);
  ASSERT_EQ(cursorChanges.size(), 74u);
  // Averaged over the 36 halves between the first and last change. A half is not a whole number of
  // microseconds, so single ones may be off by up to 1.
  const double cellHalf = static_cast<double>(cellChanges.back() - cellChanges.front()) /
                          static_cast<double>(cellChanges.size() - 1);
  EXPECT_NEAR(1e6 / (2 * cellHalf), 1.873, 0.001);
  for (std::size_t i = 1; i < cellChanges.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(cellChanges[i] - cellChanges[i - 1]), cellHalf, 1.0);
  }
  for (std::size_t i = 1; i < cursorChanges.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(cursorChanges[i] - cursorChanges[i - 1]), cellHalf / 2, 1.0);
  }
}

TEST(Blinking, NoDriftAndNoOverflowFarFromTheStart) {
  // A hundred years of microseconds: still whole frames, and the next change still after.
  constexpr std::int64_t kCentury = 100LL * 365 * 24 * 3600 * 1'000'000;
  const std::int64_t next = nextBlinkChangeAfter(kCentury);
  EXPECT_GT(next, kCentury);
  // A little more than the cursor's half of about 133,500 microseconds, the longest possible wait
  // for the next change.
  EXPECT_LT(next - kCentury, 140'000);
  EXPECT_FALSE(blinkPhasesAt(next) == blinkPhasesAt(next - 1));
  // Times before 0 count as the first half, with everything shown.
  EXPECT_EQ(blinkPhasesAt(-5), kBothShown);
}

// Lets a display sleep when nothing visible blinks: no use of either phase gives no next change at
// all.
TEST(Blinking, AScreenNeedsRedrawsOnlyForThePhasesItShows) {
  TextScreen screen;
  screen.setColors(14, 4, 13);
  screen.clearScreen();
  EXPECT_FALSE(blinkUseOf(screen).cells);
  EXPECT_FALSE(blinkUseOf(screen).cursor);
  EXPECT_FALSE(nextBlinkChangeAfter(0, blinkUseOf(screen)).has_value());

  screen.setCursorShown(true);
  EXPECT_TRUE(blinkUseOf(screen).cursor);
  // The cursor turns at every change there is, so using it gives the same time as asking without a
  // filter.
  EXPECT_EQ(nextBlinkChangeAfter(0, blinkUseOf(screen)), nextBlinkChangeAfter(0));

  screen.setCursorShown(false);
  screen.setColors(30, 4, 13);
  // The last cell of the screen, so a search for blinking cells that stops early would miss it.
  screen.moveCursor(25, 80);
  screen.putChars("*");
  const BlinkUse cellsOnly = blinkUseOf(screen);
  EXPECT_TRUE(cellsOnly.cells);
  EXPECT_FALSE(cellsOnly.cursor);
  // The first change of the cells' phase, not the cursor's that comes before it.
  const std::int64_t first = *nextBlinkChangeAfter(0, cellsOnly);
  // The cells first turn to hidden after 16 frames, about 267 ms; the cursor's turn at 8 frames
  // must have been passed over.
  EXPECT_FALSE(blinkPhasesAt(first).blinkingCellsShown);
  EXPECT_TRUE(blinkPhasesAt(first - 1).blinkingCellsShown);
}

}  // namespace
}  // namespace platform
