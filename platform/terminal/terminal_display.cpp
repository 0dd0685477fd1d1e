#include "platform/terminal/terminal_display.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/terminal/escape_sequences.h"
#include "platform/terminal/write_all.h"

namespace platform {

namespace {

using console::TextScreen;

constexpr int kGridRows = TextScreen::screenRows;
constexpr int kGridColumns = TextScreen::maxColumns;

using namespace sequences;

}  // namespace

TerminalDisplay::TerminalDisplay(int outFd, DisplayOptions options)
    : fd_(outFd), options_(options) {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

int TerminalDisplay::rows() const {
  return rows_;
}

int TerminalDisplay::columns() const {
  return columns_;
}

std::size_t TerminalDisplay::bytesWritten() const {
  return bytesWritten_;
}

void TerminalDisplay::present(const TextScreen& screen) {
  if (finished_) return;
  takePicture(screen);
  if (held_) return;
  render();
  flush();
}

void TerminalDisplay::ringBell() {
  if (finished_) return;
  if (held_) {
    held_ = false;
    if (picture_) render();
  }
  out_ += kBell;
  flush();
}

void TerminalDisplay::hold() {
  held_ = true;
}

void TerminalDisplay::showHeld() {
  if (!held_) return;
  held_ = false;
  if (finished_ || !picture_) return;
  render();
  flush();
}

void TerminalDisplay::finish(const TextScreen& screen) {
  if (finished_) return;
  held_ = false;
  takePicture(screen);
  picture_->cursorShown = false;
  render();
  finishOutput();
  flush();
  finished_ = true;
}

void TerminalDisplay::handleResize() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  resize(size.ws_row, size.ws_col);
}

void TerminalDisplay::resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  // A window that changed size may have moved, reflowed or cleared what it showed.
  forgetTerminal();
  noticeShown_ = false;
  if (finished_ || held_ || !picture_) return;
  render();
  flush();
}

void TerminalDisplay::redraw() {
  winsize size{};
  const bool sized = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  if (sized) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  forgetTerminal();
  noticeShown_ = false;
  cursorVisible_.reset();
  if (finished_ || held_ || !picture_) return;
  render();
  flush();
}

bool TerminalDisplay::fits() const {
  return rows_ >= kGridRows && columns_ >= kGridColumns;
}

void TerminalDisplay::takePicture(const TextScreen& screen) {
  if (!picture_) picture_.emplace();
  Picture& picture = *picture_;
  // A row's cells lie side by side.
  for (int row = 1; row <= kGridRows; ++row) {
    std::copy_n(&screen.cell(row, 1), kGridColumns, picture.cells[row - 1].begin());
  }
  // A held-back scroll leaves the screen's cursor past the end of row 24; show it on the last
  // cell written, where a terminal of its own keeps its cursor in the same case.
  if (screen.pendingWrap()) {
    picture.cursorRow = TextScreen::scrollingRows;
    picture.cursorColumn = screen.lineWidth();
  } else {
    picture.cursorRow = std::clamp(screen.cursorRow(), 1, kGridRows);
    picture.cursorColumn = std::clamp(screen.cursorColumn(), 1, kGridColumns);
  }
  picture.cursorShown = screen.cursorShown();
  picture.border = screen.borderColor();
}

void TerminalDisplay::render() {
  if (!fits()) {
    if (!noticeShown_) renderNotice();
    return;
  }
  if (noticeShown_) {
    forgetTerminal();
    noticeShown_ = false;
  }
  const std::size_t start = out_.size();
  if (borderShown_ != picture_->border) paintBorder();
  drawCells();
  // The cursor mark stays off while cells change under it.
  if (out_.size() > start && cursorVisible_.value_or(true)) {
    out_.insert(start, kHideCursor);
    cursorVisible_ = false;
  }
  placeCursor();
}

void TerminalDisplay::renderNotice() {
  out_ += kResetAttributes;
  pen_.reset();
  out_ += kHomeAndClear;
  out_ += kWindowTooSmall.substr(0, static_cast<std::size_t>(std::max(columns_, 0)));
  cursorRow_.reset();
  cursorColumn_.reset();
  showCursor(false);
  forgetTerminal();
  noticeShown_ = true;
}

void TerminalDisplay::paintBorder() {
  const Pen border{7, picture_->border, false};
  if (columns_ > kGridColumns) {
    for (int row = 1; row <= kGridRows; ++row) {
      moveTo(row, kGridColumns + 1);
      usePen(border);
      out_ += kEraseToLineEnd;
    }
  }
  if (rows_ > kGridRows) {
    moveTo(kGridRows + 1, 1);
    usePen(border);
    out_ += kEraseToScreenEnd;
  }
  borderShown_ = picture_->border;
}

// Row by row, each run of cells that differ from what the terminal shows goes out from one
// cursor move, the colours changed only where they change.
void TerminalDisplay::drawCells() {
  // A whole grid's glyphs with a colour change now and then: one allocation.
  if (!shownValid_) out_.reserve(out_.size() + 4 * kGridRows * kGridColumns);
  // The attribute the pen in use was set for here; none yet.
  int penAttribute = -1;
  for (int row = 1; row <= kGridRows; ++row) {
    const auto& wantedRow = picture_->cells[row - 1];
    auto& shownRow = shown_[row - 1];
    const auto differs = [&](int column) {
      return !shownValid_ || shownRow[column - 1] != wantedRow[column - 1];
    };
    for (int column = 1; column <= kGridColumns; ++column) {
      if (!differs(column)) continue;
      moveTo(row, column);
      const int start = column;
      for (; column <= kGridColumns && differs(column); ++column) {
        const console::Cell& wanted = wantedRow[column - 1];
        if (wanted.attribute != penAttribute || !pen_) {
          usePen(penOfAttribute(wanted.attribute));
          penAttribute = wanted.attribute;
        }
        appendGlyph(wanted.code);
        shownRow[column - 1] = wanted;
      }
      cursorMovedBy(column - start);
    }
  }
  shownValid_ = true;
}

void TerminalDisplay::placeCursor() {
  if (picture_->cursorShown) {
    moveTo(picture_->cursorRow, picture_->cursorColumn);
    showCursor(true);
  } else {
    showCursor(false);
  }
}

void TerminalDisplay::moveTo(int row, int column) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  out_ += kCsi;
  if (cursorRow_ == row && cursorColumn_ && *cursorColumn_ < column) {
    const int distance = column - *cursorColumn_;
    if (distance > 1) out_ += std::to_string(distance);
    out_ += kCursorForwardFinal;
  } else {
    out_ += std::to_string(row);
    if (column > 1) out_ += ';' + std::to_string(column);
    out_ += kCursorPositionFinal;
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalDisplay::usePen(const Pen& pen) {
  out_ += sgrChange(options_.colors, pen_.has_value(), pen_.value_or(Pen{}), pen);
  pen_ = pen;
}

void TerminalDisplay::appendGlyph(std::uint8_t code) {
  // Printable ASCII is its own glyph in the PC's character set, in UTF-8 and in ASCII alike.
  if (code >= 0x20 && code < 0x7F) {
    out_ += static_cast<char>(code);
    return;
  }
  if (options_.utf8) {
    out_ += cp437Utf8(code);
  } else {
    out_ += cp437Ascii(code);
  }
}

// After `glyphs` glyphs written along a row from the known cursor position. In the window's
// last column the terminal holds its cursor there until the next glyph (some wrap at once):
// its position is then no longer known.
void TerminalDisplay::cursorMovedBy(int glyphs) {
  if (cursorColumn_ && *cursorColumn_ + glyphs <= columns_) {
    *cursorColumn_ += glyphs;
  } else {
    cursorRow_.reset();
    cursorColumn_.reset();
  }
}

void TerminalDisplay::showCursor(bool shown) {
  if (cursorVisible_ == shown) return;
  out_ += shown ? kShowCursor : kHideCursor;
  cursorVisible_ = shown;
}

void TerminalDisplay::forgetTerminal() {
  shownValid_ = false;
  borderShown_.reset();
  pen_.reset();
  cursorRow_.reset();
  cursorColumn_.reset();
}

// The last screen stays; the border goes back to the terminal's own background, so that what
// the shell writes next is not framed in the game's colour.
void TerminalDisplay::finishOutput() {
  out_ += kResetAttributes;
  pen_.reset();
  const int usedRows = fits() ? kGridRows : 1;
  if (fits() && columns_ > kGridColumns) {
    for (int row = 1; row <= kGridRows; ++row) {
      moveTo(row, kGridColumns + 1);
      out_ += kEraseToLineEnd;
    }
  }
  if (rows_ > usedRows) {
    moveTo(usedRows + 1, 1);
    if (fits()) out_ += kEraseToScreenEnd;
  } else {
    cursorRow_.reset();
    moveTo(rows_, 1);
    out_ += kLineFeed;
  }
  cursorVisible_.reset();
  out_ += kShowCursor;
}

void TerminalDisplay::flush() {
  if (out_.empty()) return;
  if (!dead_) {
    if (writeAll(fd_, out_)) {
      bytesWritten_ += out_.size();
    } else {
      dead_ = true;
    }
  }
  out_.clear();
}

}  // namespace platform
