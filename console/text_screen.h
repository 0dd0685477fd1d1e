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
  std::uint8_t code = 32;  // code page 437 character; 32 is a blank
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
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int lineWidth() const { return lineWidth_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Set when the last output ended in column 80 of row 24 or 25: the scroll it owes waits for
  // the next output, and the cursor stands past the last column of row 24.
  bool pendingWrap() const { return pendingWrap_; }
  std::uint8_t currentAttribute() const { return currentAttribute_; }
  std::uint8_t borderColor() const { return borderColor_; }
  bool cursorShown() const { return cursorShown_; }
  // The codes of row `row`, columns 1..lineWidth, as a string (for tests).
  std::string rowText(int row) const;

  // --- The game's operations. ---
  void setTextMode(int mode, int burst, int page, const Where& where = Where::current());
  void setLineWidth(int width, const Where& where = Where::current());
  void setColors(int foreground, int background, int border,
                 const Where& where = Where::current());
  void clearScreen();
  void moveCursor(int row, int column, const Where& where = Where::current());
  // Fit rule, then the codes.
  void printText(std::string_view codes);
  // Fit rule, then formatNumber(value); run error 6 for an infinity or NaN.
  void printNumber(Real value, const Where& where = Where::current());
  void nextPrintZone();
  void endLine();

  // --- Character output beneath them, also used by the line input. ---
  // Writes the codes at the cursor with wrap and the held-back scroll, without the fit rule.
  // An empty string does nothing at all (not even a pending scroll).
  void putChars(std::string_view codes);
  void scrollUp();
  // Steps the cursor back one cell for an erase: from column 1 to the last column of the row
  // above, not at all from (1,1). A pending scroll is done first.
  void stepBack();
  void setCursorShown(bool shown) { cursorShown_ = shown; }

  // The start of a run: the console takes the screen as found (blank, attribute 7, border 0,
  // cursor at (1,1) hidden) and counts as being in the game's text mode already.
  void reset();

 private:
  void endLineOrScroll();
  void advanceCursor(bool moreFollows);
  void fitLine(int count);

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
