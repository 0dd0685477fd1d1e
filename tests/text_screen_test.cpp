/*
 * Drives a text screen of 25 rows and of 40 or 80 columns through its public calls, then checks
 * cells, cursor, colours and error numbers. Tests that follow movement fill each row with its own
 * letter first, so a scroll shows as shifted letters; tables of cases reset the screen before each
 * case. Much of the checking is about one piece of state, the scroll owed after the last column of
 * row 24 or 25 is filled. Later output, a line end or a step back carries it out, while a cursor
 * move, a clear or a change of width drops it. Scrolling moves rows 1 to 24 only.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include "support/run_error_of.h"

#include <cmath>
#include <limits>
#include <string>

namespace console {
namespace {

// Background in the high half, foreground in the low: 4 * 16 + 14 = 0x4E, which is what
// setColors(14, 4, ...) gives.
constexpr std::uint8_t kGameAttribute = 0x4E;  // yellow on red

using support::runErrorOf;

// The count must not be negative: the cast would turn it into an enormous length.
std::string repeated(char code, int count) {
  return std::string(static_cast<std::size_t>(count), code);
}

struct Position {
  int row, column;
  friend bool operator==(const Position&, const Position&) = default;
};

// Lets a failed comparison print the position as (row,column) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << '(' << p.row << ',' << p.column << ')';
}

class TextScreenTest : public ::testing::Test {
 protected:
  // The column can be one more than the line width: (24,81) is how an owed scroll looks at width
  // 80.
  Position cursor() const { return {screen.cursorRow(), screen.cursorColumn()}; }

  // Row r shows its own letter ('A' for row 1 and so on) in every column, so that moved rows
  // can be told apart. Leaves the cursor at (1,1).
  void labelRows() {
    for (int row = 1; row <= TextScreen::screenRows; ++row) {
      // This move also keeps the labels in place. Filling row 24 leaves a scroll owed, and moving
      // to row 25 drops it; the move after the loop does the same for row 25.
      screen.moveCursor(row, 1);
      screen.putChars(repeated(static_cast<char>('A' + row - 1), screen.lineWidth()));
    }
    screen.moveCursor(1, 1);
  }

  std::string label(int row) const {
    // Row 25 is 'Y'. The text follows the current width, so it matches what labelRows wrote only
    // while the width is unchanged.
    return repeated(static_cast<char>('A' + row - 1), screen.lineWidth());
  }

  std::string blankRow() const { return repeated(' ', screen.lineWidth()); }

  bool allCellsAre(Cell expected) const {
    for (int row = 1; row <= TextScreen::screenRows; ++row) {
      // Runs to the full width of the grid and not to the current line width, so at width 40 the
      // unused columns are checked too.
      for (int column = 1; column <= TextScreen::maxColumns; ++column) {
        if (!(screen.cell(row, column) == expected)) return false;
      }
    }
    return true;
  }

  // The screen as a run finds it: blank in light grey, cursor hidden at (1,1), no border.
  void expectStartState() {
    EXPECT_TRUE(allCellsAre({32, 7}));
    EXPECT_EQ(cursor(), (Position{1, 1}));
    EXPECT_EQ(screen.currentAttribute(), 7);
    EXPECT_EQ(screen.borderColor(), 0);
    EXPECT_EQ(screen.lineWidth(), 80);
    EXPECT_FALSE(screen.pendingWrap());
    EXPECT_FALSE(screen.cursorShown());
  }

  TextScreen screen;
};

TEST_F(TextScreenTest, StartsBlankInLightGreyWithHiddenCursor) {
  expectStartState();
}

TEST_F(TextScreenTest, ResetPutsEverythingBack) {
  // The width comes first because changing it clears the screen and the colours. The lines after
  // it disturb the rest: colours, border, cells, an owed scroll and the cursor's visibility.
  screen.setLineWidth(40);
  screen.setColors(30, 1, 5);
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 40));
  screen.setCursorShown(true);
  screen.reset();
  expectStartState();
}

TEST_F(TextScreenTest, GameSetUpGivesARedScreenWithMagentaBorder) {
  labelRows();
  screen.moveCursor(12, 30);
  // Mode 0 at the width already in force changes nothing, and neither does the width of 80 below.
  // The labels and the cursor therefore survive up to the clear.
  screen.setTextMode(0, 0, 0);
  EXPECT_EQ(screen.rowText(12), label(12));  // no mode switch: nothing cleared or moved
  EXPECT_EQ(cursor(), (Position{12, 30}));
  screen.setLineWidth(80);
  EXPECT_EQ(cursor(), (Position{12, 30}));
  screen.setColors(14, 4, 13);
  EXPECT_EQ(screen.cell(5, 5), (Cell{'E', 7}));  // cells keep their colours
  // Clearing paints every cell with the attribute in force, so the order matters: a clear before
  // setColors would have left the screen grey on black.
  screen.clearScreen();
  EXPECT_TRUE(allCellsAre({32, kGameAttribute}));
  EXPECT_EQ(screen.borderColor(), 13);
  EXPECT_EQ(cursor(), (Position{1, 1}));
}

TEST_F(TextScreenTest, TextModeAcceptsOnlyModeZeroAndExistingPages) {
  // The highest page depends on the width: 0 to 3 at 80 columns, 0 to 7 at 40. So page 4 is
  // refused in the first case and page 7 accepted in the second.
  struct Case {
    int width, mode, burst, page, error;
  } const cases[] = {
      {80, 0, 0, 0, 0}, {80, 0, 1, 3, 0},  {80, 0, 0, 4, 5}, {80, 0, 0, -1, 5}, {80, 1, 0, 0, 5},
      {80, 2, 0, 0, 5}, {80, -1, 0, 0, 5}, {40, 0, 0, 7, 0}, {40, 0, 0, 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "width " << c.width << " mode " << c.mode << " page " << c.page);
    screen.reset();
    // Set after the reset and before the text, since a real change of width would wipe what is
    // written here.
    screen.setLineWidth(c.width);
    screen.moveCursor(3, 7);
    screen.putChars("abc");
    EXPECT_EQ(runErrorOf([&] { screen.setTextMode(c.mode, c.burst, c.page); }), c.error);
    // Three codes from column 7 leave the cursor at 10. It stays there whether the call succeeds
    // or is refused.
    EXPECT_EQ(cursor(), (Position{3, 10}));
    EXPECT_EQ(screen.cell(3, 7).code, 'a');
  }
}

TEST_F(TextScreenTest, LineWidthSwitchActsLikeAModeSwitch) {
  screen.setColors(14, 4, 13);
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // Makes sure a scroll is owed before the width is set; without that the next checks would prove
  // nothing.
  ASSERT_TRUE(screen.pendingWrap());

  screen.setLineWidth(80);  // the width in force: nothing happens
  EXPECT_TRUE(screen.pendingWrap());
  EXPECT_EQ(screen.rowText(3), label(3));

  // A real change clears with the start attribute 7, not with the colours set above, and drops the
  // owed scroll.
  screen.setLineWidth(40);
  EXPECT_EQ(screen.lineWidth(), 40);
  EXPECT_TRUE(allCellsAre({32, 7}));
  EXPECT_EQ(screen.currentAttribute(), 7);
  EXPECT_EQ(screen.borderColor(), 0);
  EXPECT_EQ(cursor(), (Position{1, 1}));
  EXPECT_FALSE(screen.pendingWrap());
}

TEST_F(TextScreenTest, LineWidthOtherThan40Or80IsRefused) {
  labelRows();
  screen.moveCursor(2, 2);
  for (const int width : {0, 20, 41, 79, 81, -80}) {
    SCOPED_TRACE(width);
    // The refusal must come before any clearing, so the labels, the cursor and the width in force
    // are all unchanged.
    EXPECT_EQ(runErrorOf([&] { screen.setLineWidth(width); }), kIllegalFunctionCall);
    EXPECT_EQ(screen.lineWidth(), 80);
    EXPECT_EQ(cursor(), (Position{2, 2}));
    EXPECT_EQ(screen.rowText(2), label(2));
  }
}

TEST_F(TextScreenTest, LineOfWidth40WrapsAfterColumn40) {
  screen.setLineWidth(40);
  // Seven codes from column 35 would end in column 41, one past the line.
  screen.moveCursor(5, 35);
  screen.printText("1234567");  // does not fit: starts on the next row
  EXPECT_EQ(screen.rowText(6).substr(0, 7), "1234567");
  screen.moveCursor(7, 1);
  // putChars has no fit rule and simply runs on: 40 codes fill row 7, the other 5 go to row 8 and
  // leave the cursor in column 6.
  screen.putChars(repeated('y', 45));
  EXPECT_EQ(screen.rowText(7), repeated('y', 40));
  EXPECT_EQ(cursor(), (Position{8, 6}));
  EXPECT_EQ(screen.cell(7, 41).code, ' ');  // the unused half of the grid stays blank
  EXPECT_EQ(runErrorOf([&] { screen.moveCursor(1, 41); }), kIllegalFunctionCall);
}

TEST_F(TextScreenTest, ColoursSetTheAttributeOfLaterOutput) {
  // A foreground from 16 up sets the blink bit 0x80 and counts as itself minus 16; of the
  // background only the low three bits are used. So 30 on 4 gives 0x80 + 0x40 + 0x0E = 0xCE, and
  // background 12 acts as 4, giving 0x4F with foreground 15.
  struct Case {
    int foreground, background, border;
    std::uint8_t attribute;
  } const cases[] = {
      {14, 4, 13, 0x4E},  {7, 0, 0, 0x07}, {30, 4, 1, 0xCE},  {16, 0, 0, 0x80},
      {31, 15, 15, 0xFF}, {0, 8, 0, 0x00}, {15, 12, 2, 0x4F}, {0, 7, 0, 0x70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << ", " << c.background);
    screen.reset();
    screen.putChars("old");
    screen.setColors(c.foreground, c.background, c.border);
    EXPECT_EQ(screen.currentAttribute(), c.attribute);
    EXPECT_EQ(screen.borderColor(), c.border);
    // Text already on the screen keeps its attribute; a new colour shows only in codes written
    // later.
    EXPECT_EQ(screen.cell(1, 1), (Cell{'o', 7}));
    screen.putChars("new");
    EXPECT_EQ(screen.cell(1, 4), (Cell{'n', c.attribute}));
  }
}

TEST_F(TextScreenTest, FaultyColourLeavesTheEarlierOnesApplied) {
  // The three values are applied in turn, foreground, background, border, and the first bad one
  // stops the rest. With 14, 16, 3 the foreground becomes 14 on the old background 1, giving 0x1E,
  // and the border is never reached.
  struct Case {
    int foreground, background, border;
    std::uint8_t attribute, borderColor;
  } const cases[] = {
      {14, 4, 16, 0x4E, 9},  // border refused after foreground and background
      {14, 16, 3, 0x1E, 9},  // background refused: foreground applied on the old background
      {32, 4, 3, 0x17, 9},   // foreground refused: nothing changes
      {-1, 4, 3, 0x17, 9},  {14, -1, 3, 0x1E, 9}, {14, 4, -1, 0x4E, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << ", " << c.background << ", " << c.border);
    screen.reset();
    // A known start, attribute 0x17 and border 9, different from what the cases ask for, so each
    // part shows whether it was applied.
    screen.setColors(7, 1, 9);
    EXPECT_EQ(runErrorOf([&] { screen.setColors(c.foreground, c.background, c.border); }),
              kIllegalFunctionCall);
    EXPECT_EQ(screen.currentAttribute(), c.attribute);
    EXPECT_EQ(screen.borderColor(), c.borderColor);
  }
}

TEST_F(TextScreenTest, BlinkingForegroundThenPlainKeepsBackground) {
  // 20 is 16 + 4, so blink, background 2 and foreground 4 add up to 0x80 + 0x20 + 0x04.
  screen.setColors(20, 2, 0);
  EXPECT_EQ(screen.currentAttribute(), 0xA4);
  screen.setColors(4, 10, 0);  // blink off, background 10 acts as 2
  EXPECT_EQ(screen.currentAttribute(), 0x24);
}

TEST_F(TextScreenTest, FitRuleMovesWhatWouldPassTheLine) {
  // A text stays on its row while column + length - 1 is at most 80: from column 75, six codes end
  // at 80 and seven would end at 81. Text longer than a whole line cannot fit anywhere, so it is
  // not moved: 81 codes from column 5 put 76 on row 5 and 5 on row 6.
  struct Case {
    int row, column, length;
    Position firstCell, cursorAfter;
  } const cases[] = {
      {5, 75, 6, {5, 75}, {6, 1}},      // fills columns 75 to 80 exactly
      {5, 75, 7, {6, 1}, {6, 8}},       // one too many: starts on the next row
      {5, 2, 80, {6, 1}, {7, 1}},       // a whole line still fits on a line of its own
      {5, 5, 81, {5, 5}, {6, 6}},       // longer than any line: wraps from where it stands
      {10, 1, 100, {10, 1}, {11, 21}},  // fills row 10 and columns 1 to 20 of row 11
      {1, 80, 1, {1, 80}, {2, 1}},     {23, 75, 7, {24, 1}, {24, 8}},
      {25, 75, 6, {25, 75}, {24, 81}},  // the owed scroll waits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.length << " codes at (" << c.row << ',' << c.column << ')');
    screen.reset();
    screen.moveCursor(c.row, c.column);
    screen.printText(repeated('t', c.length));
    EXPECT_EQ(screen.cell(c.firstCell.row, c.firstCell.column).code, 't');
    // A blank just before the expected first cell shows that the text did not begin further left.
    if (c.firstCell.column > 1) {
      EXPECT_EQ(screen.cell(c.firstCell.row, c.firstCell.column - 1).code, ' ');
    }
    EXPECT_EQ(cursor(), c.cursorAfter);
  }
}

TEST_F(TextScreenTest, HundredCodesFromRowTen) {
  screen.moveCursor(10, 1);
  // Longer than a line, so the fit rule leaves it at row 10: 80 codes there and 20 on the next
  // row.
  screen.printText(repeated('h', 100));
  EXPECT_EQ(screen.rowText(10), repeated('h', 80));
  EXPECT_EQ(screen.rowText(11), repeated('h', 20) + repeated(' ', 60));
  EXPECT_EQ(cursor(), (Position{11, 21}));
}

TEST_F(TextScreenTest, FitRuleAtTheBottomScrolls) {
  labelRows();
  screen.moveCursor(24, 75);
  // The text would end in column 81, so a line end comes first. From row 24 that is a scroll: the
  // old row 24 moves up to 23 and the text starts on the blank row below it.
  screen.printText("1234567");
  EXPECT_EQ(screen.rowText(23), label(24));
  EXPECT_EQ(screen.rowText(24), "1234567" + repeated(' ', 73));
  EXPECT_EQ(screen.rowText(25), label(25));
  EXPECT_EQ(cursor(), (Position{24, 8}));
}

TEST_F(TextScreenTest, NumberWithItsBlanksMustFitTheLine) {
  // Pins the length the columns below rely on: six codes, with a blank on each side of the digits.
  ASSERT_EQ(formatNumber(1000.0f), " 1000 ");
  screen.moveCursor(6, 76);
  // From column 76 the digits alone would fit; the closing blank would land in column 81, so the
  // whole number moves down.
  screen.printNumber(1000.0f);
  EXPECT_EQ(screen.rowText(6), blankRow());
  EXPECT_EQ(screen.rowText(7).substr(0, 7), " 1000  ");
  EXPECT_EQ(cursor(), (Position{7, 7}));

  screen.moveCursor(8, 75);
  screen.printNumber(1000.0f);  // columns 75 to 80 exactly
  EXPECT_EQ(screen.rowText(8).substr(74), " 1000 ");
  EXPECT_EQ(cursor(), (Position{9, 1}));
}

TEST_F(TextScreenTest, NumberThatCannotBePrintedIsRefused) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (const float value : {kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(value);
    // Close to the line's end on purpose: a line end made before the value was refused would show
    // in the cursor.
    screen.moveCursor(3, 78);
    EXPECT_EQ(runErrorOf([&] { screen.printNumber(value); }), kOverflow);
    EXPECT_EQ(cursor(), (Position{3, 78}));
    EXPECT_EQ(screen.rowText(3), blankRow());
    EXPECT_EQ(screen.rowText(4), blankRow());
  }
}

TEST_F(TextScreenTest, LineEndMovesDownAndScrollsFromTheBottomRows) {
  // A line end in row 25 acts as in row 24: rows 1 to 24 scroll and the cursor ends at (24,1),
  // never in row 25.
  struct Case {
    int row;
    bool scrolls;
  } const cases[] = {{1, false}, {23, false}, {24, true}, {25, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row);
    screen.reset();
    labelRows();
    // New colours after labelling, so the row the scroll brings in can be told from old cells: it
    // is blank in the current attribute, 3 * 16 + 1 = 0x31.
    screen.setColors(1, 3, 0);
    screen.moveCursor(c.row, 40);
    screen.endLine();
    EXPECT_EQ(cursor(), (Position{c.scrolls ? 24 : c.row + 1, 1}));
    if (c.scrolls) {
      // Each row shows the label of the one below it, so the old row 1 is lost.
      for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.rowText(row), label(row + 1));
      EXPECT_EQ(screen.rowText(24), blankRow());
      EXPECT_EQ(screen.cell(24, 80), (Cell{32, 0x31}));
    } else {
      for (int row = 1; row <= 24; ++row) EXPECT_EQ(screen.rowText(row), label(row));
    }
    EXPECT_EQ(screen.rowText(25), label(25));
  }
}

TEST_F(TextScreenTest, FullBottomLineHoldsItsScrollBack) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  EXPECT_TRUE(screen.pendingWrap());
  // Column 81 stands for the place after a full line while the scroll is still owed.
  EXPECT_EQ(cursor(), (Position{24, 81}));
  EXPECT_EQ(screen.rowText(1), label(1));  // not scrolled yet
  EXPECT_EQ(screen.rowText(24), repeated('x', 80));
}

TEST_F(TextScreenTest, LineEndAfterAFullBottomLineScrollsTwice) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // One scroll was owed and the line end adds its own. The full line therefore rises from row 24
  // to 22, row 1 shows the third label, and two blank rows follow.
  screen.endLine();
  EXPECT_EQ(cursor(), (Position{24, 1}));
  EXPECT_FALSE(screen.pendingWrap());
  EXPECT_EQ(screen.rowText(1), label(3));
  EXPECT_EQ(screen.rowText(22), repeated('x', 80));
  EXPECT_EQ(screen.rowText(23), blankRow());
  EXPECT_EQ(screen.rowText(24), blankRow());
  EXPECT_EQ(screen.rowText(25), label(25));
}

TEST_F(TextScreenTest, CursorMoveDropsTheHeldBackScroll) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // Moving away cancels the debt for good: the "z" written next causes no scroll.
  screen.moveCursor(10, 10);
  EXPECT_FALSE(screen.pendingWrap());
  screen.putChars("z");
  EXPECT_EQ(screen.rowText(24), repeated('x', 80));
  EXPECT_EQ(screen.rowText(1), label(1));
  EXPECT_EQ(screen.cell(10, 10).code, 'z');
}

TEST_F(TextScreenTest, NextOutputDoesTheHeldBackScroll) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  screen.printText("abc");  // no line end of its own while the scroll is owed
  // Exactly one scroll: the label of row 23 has moved up by one. Applying the fit rule from column
  // 81 would have added a second.
  EXPECT_EQ(screen.rowText(22), label(23));
  EXPECT_EQ(screen.rowText(23), repeated('x', 80));
  EXPECT_EQ(screen.rowText(24), "abc" + repeated(' ', 77));
  EXPECT_EQ(cursor(), (Position{24, 4}));
}

TEST_F(TextScreenTest, EmptyOutputDoesNothingEvenWithAScrollOwed) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // An empty text returns before the owed scroll is looked at, so neither call may count as the
  // next output.
  screen.putChars("");
  screen.printText("");
  EXPECT_TRUE(screen.pendingWrap());
  EXPECT_EQ(cursor(), (Position{24, 81}));
  EXPECT_EQ(screen.rowText(1), label(1));
}

TEST_F(TextScreenTest, BottomRowIsWrittenAndWrapsOntoRow24) {
  labelRows();
  screen.moveCursor(25, 79);
  // There is no row below 25, so after its last column the cursor goes to the end of row 24 with a
  // scroll owed. The text of row 24 is not touched yet.
  screen.putChars("ab");
  EXPECT_TRUE(screen.pendingWrap());
  EXPECT_EQ(cursor(), (Position{24, 81}));
  EXPECT_EQ(screen.rowText(24), label(24));

  // The owed scroll runs first and frees row 24 for the "c". Row 25 takes no part, so "ab" stays
  // at its end.
  screen.putChars("c");
  EXPECT_EQ(screen.rowText(23), label(24));
  EXPECT_EQ(screen.rowText(24), "c" + repeated(' ', 79));
  EXPECT_EQ(screen.rowText(25), label(25).substr(0, 78) + "ab");
  EXPECT_EQ(cursor(), (Position{24, 2}));
}

TEST_F(TextScreenTest, BottomRowWrapWithMoreToComeScrollsAtOnce) {
  labelRows();
  screen.moveCursor(25, 79);
  // The same text in one call: the "c" is already waiting when the row is full, so the scroll
  // happens within the call. The final screen equals that of two calls.
  screen.putChars("abc");
  EXPECT_FALSE(screen.pendingWrap());
  EXPECT_EQ(screen.rowText(23), label(24));
  EXPECT_EQ(screen.rowText(24), "c" + repeated(' ', 79));
  EXPECT_EQ(screen.rowText(25), label(25).substr(0, 78) + "ab");
  EXPECT_EQ(cursor(), (Position{24, 2}));
}

TEST_F(TextScreenTest, PrintZonesAreFourteenColumnsWide) {
  // Zones start at columns 1, 15, 29, 43 and 57. One at 71 would have only 10 columns left of 80,
  // so from column 57 on the line ends instead. Skipping writes blanks over the cells: from 20 to
  // 29 that is 9 of them, while a line end writes none.
  struct Case {
    int column;
    Position cursorAfter;
    int blanks;
  } const cases[] = {
      {1, {4, 15}, 14}, {20, {4, 29}, 9}, {15, {4, 29}, 14}, {43, {4, 57}, 14},
      {56, {4, 57}, 1}, {57, {5, 1}, 0},  {70, {5, 1}, 0},   {80, {5, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from column " << c.column);
    screen.reset();
    labelRows();
    screen.moveCursor(4, c.column);
    screen.nextPrintZone();
    EXPECT_EQ(cursor(), c.cursorAfter);
    // The label with the skipped columns blanked; with 0 blanks it is the unchanged label.
    const std::string expected =
        label(4).replace(static_cast<std::size_t>(c.column - 1), static_cast<std::size_t>(c.blanks),
                         repeated(' ', c.blanks));
    EXPECT_EQ(screen.rowText(4), expected);
    EXPECT_EQ(screen.rowText(5), label(5));
  }
}

TEST_F(TextScreenTest, PrintZoneAtWidth40EndsTheLineFromColumn15) {
  screen.setLineWidth(40);
  screen.moveCursor(2, 1);
  screen.nextPrintZone();
  EXPECT_EQ(cursor(), (Position{2, 15}));
  // The zone at column 29 would have 12 of its 14 columns at this width, so it is not used and the
  // line ends.
  screen.nextPrintZone();
  EXPECT_EQ(cursor(), (Position{3, 1}));
}

TEST_F(TextScreenTest, PrintZoneWithAScrollOwedEndsTheLine) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // Works as endLine does here: the owed scroll and the line end's own lift the full line two
  // rows, to 22.
  screen.nextPrintZone();
  EXPECT_EQ(cursor(), (Position{24, 1}));
  EXPECT_EQ(screen.rowText(22), repeated('x', 80));
  EXPECT_EQ(screen.rowText(24), blankRow());
}

TEST_F(TextScreenTest, CursorMustStayOnTheGrid) {
  // Rows 1 to 25 and columns 1 to 80 are accepted, with both corners tested; a number just outside
  // gives error 5.
  struct Case {
    int row, column, error;
  } const cases[] = {
      {8, 81, 5}, {0, 1, 5},   {26, 1, 5}, {1, 0, 5},   {0, 81, 5},
      {-1, 5, 5}, {25, 80, 0}, {1, 1, 0},  {24, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '(' << c.row << ',' << c.column << ')');
    screen.reset();
    screen.moveCursor(3, 3);
    EXPECT_EQ(runErrorOf([&] { screen.moveCursor(c.row, c.column); }), c.error);
    // A refused move leaves the cursor where it was, even when only one of the two numbers was
    // bad.
    const Position expected = c.error == 0 ? Position{c.row, c.column} : Position{3, 3};
    EXPECT_EQ(cursor(), expected);
  }
}

TEST_F(TextScreenTest, ClearScreenBlanksRow25AndNeverScrolls) {
  labelRows();
  screen.setColors(14, 4, 13);
  screen.moveCursor(24, 1);
  // Leaves a scroll owed, so that the clear has one to drop.
  screen.putChars(repeated('x', 80));
  screen.clearScreen();
  EXPECT_TRUE(allCellsAre({32, kGameAttribute}));
  EXPECT_EQ(cursor(), (Position{1, 1}));
  EXPECT_FALSE(screen.pendingWrap());
  screen.putChars("a");  // the dropped scroll does not come back
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', kGameAttribute}));
  EXPECT_EQ(screen.rowText(24), blankRow());
}

TEST_F(TextScreenTest, EveryCodeIsAGlyphOfOneColumn) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end.
  const std::string codes("\r\n\a\0\b\t\x1b\xff", 8);
  screen.moveCursor(3, 5);
  screen.printText(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Compared as unsigned bytes: a signed char would make \xff equal to -1 and not to the stored
    // 255.
    EXPECT_EQ(screen.cell(3, 5 + static_cast<int>(i)).code, static_cast<std::uint8_t>(codes[i]));
  }
  // Eight codes from column 5 end at 13, so CR, LF, backspace and tab were drawn as single cells
  // and moved nothing else.
  EXPECT_EQ(cursor(), (Position{3, 13}));
  EXPECT_EQ(screen.rowText(4), blankRow());
}

TEST_F(TextScreenTest, StepBackGoesToTheEndOfTheRowAbove) {
  // From column 1 the step goes to the last column of the line width in force, 80 or 40, on the
  // row above. At (1,1) there is nowhere to go and the cursor stays.
  struct Case {
    int width;
    Position from, to;
  } const cases[] = {
      {80, {5, 10}, {5, 9}},   {80, {5, 1}, {4, 80}}, {80, {1, 1}, {1, 1}},
      {80, {25, 1}, {24, 80}}, {40, {5, 1}, {4, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from);
    screen.reset();
    screen.setLineWidth(c.width);
    screen.moveCursor(c.from.row, c.from.column);
    screen.stepBack();
    EXPECT_EQ(cursor(), c.to);
  }
}

TEST_F(TextScreenTest, StepBackWithAScrollOwedScrollsFirst) {
  labelRows();
  screen.moveCursor(24, 1);
  screen.putChars(repeated('x', 80));
  // The owed scroll puts the full line on row 23 and the cursor at the start of row 24; the step
  // from there lands on the last 'x', at (23,80). Skipping the scroll would leave the cursor on
  // row 24.
  screen.stepBack();
  EXPECT_FALSE(screen.pendingWrap());
  EXPECT_EQ(cursor(), (Position{23, 80}));
  EXPECT_EQ(screen.rowText(23), repeated('x', 80));
  EXPECT_EQ(screen.rowText(24), blankRow());
}

}  // namespace
}  // namespace console
