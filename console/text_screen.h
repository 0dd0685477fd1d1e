// The 25 x 80 text screen: a grid of character and attribute cells with a cursor, a current
// attribute and a border colour. This is the model; a Display mirrors it to a real terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/real.h"
#include "console/run_error.h"

namespace console {

struct Cell {
  std::uint8_t code = 32;      // code page 437 character; 32 is a blank
  std::uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  static constexpr int screenRows = 25;
  static constexpr int maxColumns = 80;
  static constexpr int scrollingRows = 24;  // row 25 never moves

  TextScreen();

  // --- State, read by displays and tests. Positions are 1-based, row first. ---
  // The grid always holds 80 columns; at line width 40 only columns 1..40 are used.
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int lineWidth() const { return lineWidth_; }  // 80 or 40
  // The cell the next character goes to: row 1..25, column 1..lineWidth. While pendingWrap()
  // is set the cursor stands on row 24 at column lineWidth + 1, a cell that is not on the grid.
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Set when the last output ended in the last column of row 24 or 25: the scroll it owes
  // waits for the next output (putChars, endLine, stepBack). moveCursor, clearScreen and a
  // switch of the width drop it unscrolled.
  bool pendingWrap() const { return pendingWrap_; }
  std::uint8_t currentAttribute() const { return currentAttribute_; }
  std::uint8_t borderColor() const { return borderColor_; }
  bool cursorShown() const { return cursorShown_; }
  // The codes of row `row`, columns 1..lineWidth, as a string (for tests).
  std::string rowText(int row) const;

  // --- The game's operations. A failing one raises run error 5 (6 for printNumber). ---
  // Selects the text screen. Only mode 0 exists (other modes: error 5); the page must be 0..3
  // at 80 columns, 0..7 at 40 (else error 5) and is otherwise ignored, as there is one page.
  // The screen counts as being in this mode from the start, so nothing switches: cells,
  // cursor and colours stay as they are. The burst makes no difference.
  void setTextMode(int mode, int burst, int page, const Where& where = Where::current());
  // The width in force changes nothing. 80 or 40 otherwise switches the display: every cell
  // blank in attribute 7, current attribute 7, border 0, cursor (1,1), no owed scroll. Any
  // other width is error 5.
  void setLineWidth(int width, const Where& where = Where::current());
  // Foreground 0..15, or 16..31 for the same colours blinking; background 0..15, where 8..15
  // act as 0..7; border 0..15. Applied in that order, each before the next is checked, so on
  // error 5 the values before the faulty one have taken effect. Cells on the grid keep theirs.
  void setColors(int foreground, int background, int border, const Where& where = Where::current());
  // Every cell of all 25 rows blank in the current attribute; cursor (1,1). Never scrolls.
  void clearScreen();
  // Row 1..25 (checked first), column 1..lineWidth, else error 5 and nothing changes.
  void moveCursor(int row, int column, const Where& where = Where::current());
  // Fit rule, then the codes: a text that would pass the end of the line but fits on one
  // starts on the next line (not while a scroll is owed). Every code is a glyph; none is a
  // control, so 13, 10 and 7 each take one column like any other.
  void printText(std::string_view codes);
  // Fit rule, then formatNumber(value), both blanks counted; error 6 for an infinity or NaN,
  // with nothing printed.
  void printNumber(Real value, const Where& where = Where::current());
  // Blanks up to the next 14-column zone start (15, 29, 43, 57); from column 57 on (or while
  // a scroll is owed, counting as past the line) a line end instead.
  void nextPrintZone();
  // The owed scroll, if any, then column 1 of the next row; from row 24 or 25 the cursor goes
  // to (24,1) and the screen scrolls. Writes no cell.
  void endLine();

  // --- Character output beneath them, also used by the line input. ---
  // Writes the codes at the cursor with wrap and the held-back scroll, without the fit rule.
  // An empty string does nothing at all (not even a pending scroll).
  void putChars(std::string_view codes);
  // Rows 2..24 move up one (row 1 is lost), row 24 becomes blanks in the current attribute,
  // row 25 stays. The cursor goes to (24,1) and no scroll is owed any more.
  void scrollUp();
  // Steps the cursor back one cell for an erase: from column 1 to the last column of the row
  // above, not at all from (1,1). An owed scroll is done first, so the step goes from (24,1)
  // back to the last column of row 23, where the last character now stands.
  void stepBack();
  void setCursorShown(bool shown) { cursorShown_ = shown; }

  // The start of a run: every cell blank in attribute 7, current attribute 7, border 0,
  // cursor (1,1) and hidden, no owed scroll, width 80. The screen counts as being in the
  // game's text mode already.
  void reset();

 private:
  void advanceCursor(bool moreFollows);
  void fitLine(int count);
  void placeCursor(int row, int column);  // also settles any owed scroll as not owed
  void fillAll(std::uint8_t attribute);
  void switchDisplayMode();

  std::array<std::array<Cell, maxColumns>, screenRows> cells_{};
  int lineWidth_ = maxColumns;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool pendingWrap_ = false;
  std::uint8_t currentAttribute_ = 7;
  std::uint8_t borderColor_ = 0;
  bool cursorShown_ = false;
};

// The printed form of a number: a sign position (blank or minus), up to 7 significant digits
// in fixed or scientific form, and one trailing blank; 3 to 14 characters. Empty for an
// infinity or NaN (which printNumber refuses with run error 6).
std::string formatNumber(Real value);

}  // namespace console
