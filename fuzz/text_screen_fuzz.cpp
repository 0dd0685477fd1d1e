// The TextScreen operations over arbitrary call sequences with arbitrary arguments.
// Properties:
// - nothing escapes but run error 5 (an argument out of range) and 6 (an unprintable number);
//   a refused call changes nothing, except that setColors keeps the values before the bad one;
// - the cursor is always inside the grid, or in the held-back place past the last column of
//   row 24 while a scroll is owed; the line width is 40 or 80, the border a colour;
// - after every call the grid, the cursor, the colours and the flags are what a plain model
//   of the screen, written here from the rules of output, wrap, scrolling, fit and print
//   zones, says they are.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/run_error.h"
#include "console/text_screen.h"
#include "fuzz_check.h"

namespace {

using console::Cell;
using console::RunError;
using console::TextScreen;

constexpr int kRows = TextScreen::screenRows;
constexpr int kColumns = TextScreen::maxColumns;
constexpr int kBottom = TextScreen::scrollingRows;
constexpr std::uint8_t kBlank = 32;

// The screen as the rules describe it, one plain step after another.
struct Model {
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  int width = kColumns;
  int row = 1;
  int column = 1;
  bool pending = false;
  std::uint8_t attribute = 7;
  std::uint8_t border = 0;
  bool cursorShown = false;

  void fill(std::uint8_t attr) {
    for (auto& line : cells) line.fill(Cell{kBlank, attr});
  }
  void place(int r, int c) {
    row = r;
    column = c;
    pending = false;
  }
  void switchMode() {
    fill(7);
    attribute = 7;
    border = 0;
    place(1, 1);
  }
  void reset() {
    width = kColumns;
    cursorShown = false;
    switchMode();
  }
  void scrollUp() {
    for (int r = 1; r < kBottom; ++r) cells[r - 1] = cells[r];
    cells[kBottom - 1].fill(Cell{kBlank, attribute});
    place(kBottom, 1);
  }
  void endLine() {
    if (pending) scrollUp();
    if (row >= kBottom) {
      scrollUp();
    } else {
      place(row + 1, 1);
    }
  }
  void putChars(std::string_view codes) {
    if (codes.empty()) return;
    if (pending) scrollUp();
    for (std::size_t i = 0; i < codes.size(); ++i) {
      cells[row - 1][column - 1] = Cell{static_cast<std::uint8_t>(codes[i]), attribute};
      ++column;
      if (column <= width) continue;
      if (row < kBottom) {
        place(row + 1, 1);
      } else if (i + 1 < codes.size()) {
        scrollUp();
      } else {
        row = kBottom;
        column = width + 1;
        pending = true;
      }
    }
  }
  void fit(std::size_t count) {
    const int n = static_cast<int>(count);
    if (!pending && column + n - 1 > width && n <= width) endLine();
  }
  void nextPrintZone() {
    // With a scroll owed the cursor stands past the line's end: the zone move ends the line.
    if (pending) {
      endLine();
      return;
    }
    const int blanks = 14 - (column - 1) % 14;
    if ((column - 1) + blanks + 14 >= width) {
      endLine();
      return;
    }
    putChars(std::string(static_cast<std::size_t>(blanks), ' '));
  }
  void stepBack() {
    if (pending) scrollUp();
    if (column > 1) {
      --column;
    } else if (row > 1) {
      place(row - 1, width);
    }
  }
  // setColors; returns false at the first value out of range, the earlier ones applied.
  bool setColors(int foreground, int background, int frame) {
    if (foreground < 0 || foreground > 31) return false;
    attribute = static_cast<std::uint8_t>((attribute & 0x70) | (foreground & 0x0f) |
                                          (foreground >= 16 ? 0x80 : 0));
    if (background < 0 || background > 15) return false;
    attribute = static_cast<std::uint8_t>((attribute & 0x8f) | ((background % 8) << 4));
    if (frame < 0 || frame > 15) return false;
    border = static_cast<std::uint8_t>(frame);
    return true;
  }
};

void checkAgainstModel(const TextScreen& screen, const Model& model, int step) {
  FUZZ_CHECK(screen.lineWidth() == 40 || screen.lineWidth() == 80, "line width %d",
             screen.lineWidth());
  FUZZ_CHECK(screen.borderColor() <= 15, "border colour %u", screen.borderColor());
  if (screen.pendingWrap()) {
    FUZZ_CHECK(screen.cursorRow() == kBottom && screen.cursorColumn() == screen.lineWidth() + 1,
               "held back at (%d,%d)", screen.cursorRow(), screen.cursorColumn());
  } else {
    FUZZ_CHECK(screen.cursorRow() >= 1 && screen.cursorRow() <= kRows &&
                   screen.cursorColumn() >= 1 && screen.cursorColumn() <= screen.lineWidth(),
               "cursor at (%d,%d)", screen.cursorRow(), screen.cursorColumn());
  }
  FUZZ_CHECK(screen.cursorRow() == model.row && screen.cursorColumn() == model.column &&
                 screen.pendingWrap() == model.pending,
             "step %d: cursor (%d,%d)%s, the model has (%d,%d)%s", step, screen.cursorRow(),
             screen.cursorColumn(), screen.pendingWrap() ? " held" : "", model.row, model.column,
             model.pending ? " held" : "");
  FUZZ_CHECK(screen.lineWidth() == model.width && screen.currentAttribute() == model.attribute &&
                 screen.borderColor() == model.border && screen.cursorShown() == model.cursorShown,
             "step %d: width %d attribute %02x border %u, the model has %d %02x %u", step,
             screen.lineWidth(), screen.currentAttribute(), screen.borderColor(), model.width,
             model.attribute, model.border);
  // The grid is one block of cells, row after row: compare it whole, then find the cell.
  static_assert(sizeof(model.cells) == kRows * kColumns * sizeof(Cell));
  if (std::memcmp(&screen.cell(1, 1), model.cells.data(), sizeof(model.cells)) == 0) return;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.cell(r, c);
      const Cell& expected = model.cells[r - 1][c - 1];
      FUZZ_CHECK(cell == expected, "step %d: cell (%d,%d) holds %u/%02x, the model %u/%02x", step,
                 r, c, cell.code, cell.attribute, expected.code, expected.attribute);
    }
  }
}

std::string someCodes(FuzzedDataProvider& data) {
  const auto count = data.ConsumeIntegralInRange<std::size_t>(0, 3 * kColumns);
  if (data.ConsumeBool()) return std::string(count, data.ConsumeIntegral<char>());
  return data.ConsumeBytesAsString(count);
}

float someNumber(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return static_cast<float>(data.ConsumeIntegralInRange(-99999, 99999));
  const auto pattern = data.ConsumeIntegral<std::uint32_t>();
  float value;
  std::memcpy(&value, &pattern, sizeof value);
  return value;
}

// Runs one call on the screen and on the model; the model applies a refused call only as far
// as the screen should (the colours before a bad one), and says which run error it expects.
void step(FuzzedDataProvider& data, TextScreen& screen, Model& model, int index) {
  std::uint8_t expectedError = 0;
  std::uint8_t raised = 0;
  try {
    switch (data.ConsumeIntegralInRange(0, 13)) {
      case 0: {
        const int mode = data.ConsumeIntegralInRange(-1, 2);
        const int burst = data.ConsumeIntegralInRange(-1, 2);
        const int page = data.ConsumeIntegralInRange(-1, 8);
        const int lastPage = model.width == kColumns ? 3 : 7;
        if (mode != 0 || page < 0 || page > lastPage) expectedError = console::kIllegalFunctionCall;
        screen.setTextMode(mode, burst, page);
        break;
      }
      case 1: {
        const int width = data.ConsumeBool() ? (data.ConsumeBool() ? 40 : 80)
                                             : data.ConsumeIntegralInRange(-1, 100);
        if (width != model.width) {
          if (width == 40 || width == 80) {
            model.width = width;
            model.switchMode();
          } else {
            expectedError = console::kIllegalFunctionCall;
          }
        }
        screen.setLineWidth(width);
        break;
      }
      case 2: {
        const int foreground = data.ConsumeIntegralInRange(-1, 33);
        const int background = data.ConsumeIntegralInRange(-1, 17);
        const int border = data.ConsumeIntegralInRange(-1, 17);
        if (!model.setColors(foreground, background, border)) {
          expectedError = console::kIllegalFunctionCall;
        }
        screen.setColors(foreground, background, border);
        break;
      }
      case 3:
        model.fill(model.attribute);
        model.place(1, 1);
        screen.clearScreen();
        break;
      case 4: {
        const int row = data.ConsumeIntegralInRange(-1, kRows + 2);
        const int column = data.ConsumeIntegralInRange(-1, kColumns + 2);
        if (row < 1 || row > kRows || column < 1 || column > model.width) {
          expectedError = console::kIllegalFunctionCall;
        } else {
          model.place(row, column);
        }
        screen.moveCursor(row, column);
        break;
      }
      case 5: {
        const std::string codes = someCodes(data);
        model.fit(codes.size());
        model.putChars(codes);
        screen.printText(codes);
        break;
      }
      case 6: {
        const float value = someNumber(data);
        if (!std::isfinite(value)) {
          expectedError = console::kOverflow;
        } else {
          const std::string text = console::formatNumber(value);
          model.fit(text.size());
          model.putChars(text);
        }
        screen.printNumber(value);
        break;
      }
      case 7:
        model.nextPrintZone();
        screen.nextPrintZone();
        break;
      case 8:
        model.endLine();
        screen.endLine();
        break;
      case 9: {
        const std::string codes = someCodes(data);
        model.putChars(codes);
        screen.putChars(codes);
        break;
      }
      case 10:
        model.scrollUp();
        screen.scrollUp();
        break;
      case 11:
        model.stepBack();
        screen.stepBack();
        break;
      case 12: {
        const bool shown = data.ConsumeBool();
        model.cursorShown = shown;
        screen.setCursorShown(shown);
        break;
      }
      default:
        model.reset();
        screen.reset();
        break;
    }
  } catch (const RunError& error) {
    raised = error.code;
    FUZZ_CHECK(error.position != 0, "run error %u without a position", error.code);
  }
  FUZZ_CHECK(raised == expectedError, "step %d raised run error %u, not %u", index, raised,
             expectedError);
  checkAgainstModel(screen, model, index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  TextScreen screen;
  Model model;
  model.reset();
  checkAgainstModel(screen, model, 0);
  for (int index = 1; data.remaining_bytes() > 0; ++index) step(data, screen, model, index);
  return 0;
}
