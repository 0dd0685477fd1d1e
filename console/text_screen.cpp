#include "console/text_screen.h"

#include <cmath>
#include <string>

namespace console {

namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kStartAttribute = 7;  // light grey on black
constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kForegroundAndBlinkBits = 0x8F;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kZoneWidth = 14;
constexpr int kLastTextPage80 = 3;  // four pages fit the display memory at 80 columns
constexpr int kLastTextPage40 = 7;  // and eight at 40

bool inRange(int value, int lowest, int highest) {
  return value >= lowest && value <= highest;
}

}  // namespace

TextScreen::TextScreen() {
  reset();
}

std::string TextScreen::rowText(int row) const {
  std::string text;
  text.reserve(lineWidth_);
  for (int column = 1; column <= lineWidth_; ++column) {
    text.push_back(static_cast<char>(cell(row, column).code));
  }
  return text;
}

void TextScreen::reset() {
  lineWidth_ = maxColumns;
  cursorShown_ = false;
  switchDisplayMode();
}

void TextScreen::setTextMode(int mode, int /*burst*/, int page, const Where& where) {
  // The burst only chooses between the colour and the plain text mode of the same size, which
  // store and show attributes alike here.
  if (mode != 0) raiseRunError(kIllegalFunctionCall, where);
  const int lastPage = lineWidth_ == maxColumns ? kLastTextPage80 : kLastTextPage40;
  if (!inRange(page, 0, lastPage)) raiseRunError(kIllegalFunctionCall, where);
  // The console starts in the text mode that mode 0 selects, at the width in force, so there
  // is never a switch to make.
}

void TextScreen::setLineWidth(int width, const Where& where) {
  if (width == lineWidth_) return;
  if (width != 80 && width != 40) raiseRunError(kIllegalFunctionCall, where);
  lineWidth_ = width;
  switchDisplayMode();
}

void TextScreen::setColors(int foreground, int background, int border, const Where& where) {
  // Each value takes effect before the next is checked, so a faulty later value leaves the
  // earlier ones applied.
  if (!inRange(foreground, 0, 31)) raiseRunError(kIllegalFunctionCall, where);
  const auto colour = static_cast<std::uint8_t>(foreground & 0x0F);
  const std::uint8_t blink = foreground >= 16 ? kBlinkBit : 0;
  currentAttribute_ =
      static_cast<std::uint8_t>((currentAttribute_ & kBackgroundBits) | colour | blink);

  if (!inRange(background, 0, 15)) raiseRunError(kIllegalFunctionCall, where);
  const auto paper = static_cast<std::uint8_t>((background % 8) << 4);
  currentAttribute_ =
      static_cast<std::uint8_t>((currentAttribute_ & kForegroundAndBlinkBits) | paper);

  if (!inRange(border, 0, 15)) raiseRunError(kIllegalFunctionCall, where);
  borderColor_ = static_cast<std::uint8_t>(border);
}

void TextScreen::clearScreen() {
  fillAll(currentAttribute_);
  placeCursor(1, 1);
}

void TextScreen::moveCursor(int row, int column, const Where& where) {
  if (!inRange(row, 1, screenRows)) raiseRunError(kIllegalFunctionCall, where);
  if (!inRange(column, 1, lineWidth_)) raiseRunError(kIllegalFunctionCall, where);
  placeCursor(row, column);
}

void TextScreen::printText(std::string_view codes) {
  fitLine(static_cast<int>(codes.size()));
  putChars(codes);
}

void TextScreen::printNumber(Real value, const Where& where) {
  if (!std::isfinite(value)) raiseRunError(kOverflow, where);
  const std::string text = formatNumber(value);
  fitLine(static_cast<int>(text.size()));
  putChars(text);
}

// While a scroll is owed the cursor counts as standing past the end of the line, so the zone
// move becomes a line end (which does the owed scroll and one more).
void TextScreen::nextPrintZone() {
  const int used = cursorColumn_ - 1;
  const int blanks = kZoneWidth - used % kZoneWidth;
  if (used + blanks + kZoneWidth >= lineWidth_) {
    endLine();
    return;
  }
  putChars(std::string(static_cast<std::size_t>(blanks), static_cast<char>(kBlank)));
}

void TextScreen::endLine() {
  if (pendingWrap_) scrollUp();
  if (cursorRow_ >= scrollingRows) {
    scrollUp();
  } else {
    placeCursor(cursorRow_ + 1, 1);
  }
}

void TextScreen::putChars(std::string_view codes) {
  if (codes.empty()) return;
  if (pendingWrap_) scrollUp();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    cells_[cursorRow_ - 1][cursorColumn_ - 1] =
        Cell{static_cast<std::uint8_t>(codes[i]), currentAttribute_};
    advanceCursor(i + 1 < codes.size());
  }
}

void TextScreen::scrollUp() {
  for (int row = 1; row < scrollingRows; ++row) cells_[row - 1] = cells_[row];
  cells_[scrollingRows - 1].fill(Cell{kBlank, currentAttribute_});
  placeCursor(scrollingRows, 1);
}

void TextScreen::stepBack() {
  if (pendingWrap_) scrollUp();
  if (cursorColumn_ > 1) {
    --cursorColumn_;
  } else if (cursorRow_ > 1) {
    placeCursor(cursorRow_ - 1, lineWidth_);
  }
}

// The wrap after the last column goes to the next row; from row 24 or 25 it goes to row 24 and
// the screen scrolls. The scroll waits when nothing more of this output follows, so that a
// line that exactly fills the bottom row stays visible until something else is printed.
void TextScreen::advanceCursor(bool moreFollows) {
  if (++cursorColumn_ <= lineWidth_) return;
  if (cursorRow_ < scrollingRows) {
    placeCursor(cursorRow_ + 1, 1);
  } else if (moreFollows) {
    scrollUp();
  } else {
    cursorRow_ = scrollingRows;
    cursorColumn_ = lineWidth_ + 1;
    pendingWrap_ = true;
  }
}

// A text that would pass the end of the line starts on the next one, unless it could not fit
// on any line. While a scroll is owed the output begins with that scroll instead.
void TextScreen::fitLine(int count) {
  if (pendingWrap_) return;
  if (cursorColumn_ + count - 1 > lineWidth_ && count <= lineWidth_) endLine();
}

void TextScreen::placeCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  pendingWrap_ = false;
}

void TextScreen::fillAll(std::uint8_t attribute) {
  for (auto& row : cells_) row.fill(Cell{kBlank, attribute});
}

// What a switch of the display mode does: the new mode starts blank in light grey on black,
// with a black border and the cursor at the top left.
void TextScreen::switchDisplayMode() {
  fillAll(kStartAttribute);
  currentAttribute_ = kStartAttribute;
  borderColor_ = 0;
  placeCursor(1, 1);
}

}  // namespace console
