// editLine and takeField over arbitrary key streams, from arbitrary cursor positions (the
// bottom rows and the place past the last column included). Properties:
// - after every change the cursor is inside the grid, or in the held-back place past the last
//   column of row 24 with the scroll still owed;
// - the line never holds more than 255 characters, and at Enter it is exactly what the keys
//   make of it: erase keys take the last character, Esc takes all, any other key adds its
//   code (0 for an extended key) while there is room;
// - a stored key shows its code in the cell it was written to, an erase leaves the cursor on
//   a blank cell;
// - the cursor's visibility after the line is what it was before;
// - the field is a substring of the line and is what the field rule takes from it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "console/text_screen.h"
#include "fuzz_check.h"

namespace {

using console::KeyPress;
using console::TextScreen;

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

struct Position {
  int row;
  int column;
  bool held;  // past the last column of row 24, a scroll owed
};

Position positionOf(const TextScreen& screen) {
  return {screen.cursorRow(), screen.cursorColumn(), screen.pendingWrap()};
}

void checkCursor(const TextScreen& screen) {
  const Position at = positionOf(screen);
  if (at.held) {
    FUZZ_CHECK(at.row == TextScreen::scrollingRows && at.column == screen.lineWidth() + 1,
               "held back at (%d,%d)", at.row, at.column);
    return;
  }
  FUZZ_CHECK(at.row >= 1 && at.row <= TextScreen::screenRows && at.column >= 1 &&
                 at.column <= screen.lineWidth(),
             "cursor at (%d,%d) with line width %d", at.row, at.column, screen.lineWidth());
}

// The cell the next written character goes to: a held-back scroll first moves it to the start
// of row 24.
Position nextCell(const TextScreen& screen) {
  if (screen.pendingWrap()) return {TextScreen::scrollingRows, 1, false};
  return positionOf(screen);
}

bool erasesOne(const KeyPress& key) {
  return key.code == kBackspace || key == console::extendedKey(console::scan::kLeft);
}

KeyPress nextKey(FuzzedDataProvider& data) {
  if (data.remaining_bytes() == 0) return console::charKey(kEnter);
  switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return console::charKey(kBackspace);
    case 1:
      return console::extendedKey(console::scan::kLeft);
    case 2:
      return console::charKey(kEsc);
    case 3:
      return console::extendedKey(data.ConsumeIntegral<std::uint8_t>());
    case 4:
      return console::charKey(kEnter);
    default:
      return console::charKey(data.ConsumeIntegral<std::uint8_t>());
  }
}

// What the line must hold after `key`, kept apart from the editor.
void applyToModel(std::string& model, const KeyPress& key) {
  if (erasesOne(key)) {
    if (!model.empty()) model.pop_back();
  } else if (key.code == kEsc) {
    model.clear();
  } else if (key.code != kEnter && model.size() < console::kMaxLineLength) {
    model.push_back(static_cast<char>(key.code));
  }
}

// The first field, taken character by character.
std::string expectedField(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n')) ++at;
  std::string field;
  const bool quoted = at < line.size() && line[at] == '"';
  if (quoted) ++at;
  for (; at < line.size(); ++at) {
    if (quoted ? line[at] == '"' : line[at] == ',') break;
    field.push_back(line[at]);
  }
  return field;
}

void placeStart(FuzzedDataProvider& data, TextScreen& screen) {
  if (data.ConsumeBool()) screen.setLineWidth(40);
  screen.setColors(data.ConsumeIntegralInRange(0, 31), data.ConsumeIntegralInRange(0, 15), 0);
  const int row = data.ConsumeIntegralInRange(1, TextScreen::screenRows);
  const int column = data.ConsumeIntegralInRange(1, screen.lineWidth());
  screen.moveCursor(row, column);
  // Fill the rest of the row: from row 24 or 25 this leaves the scroll owed.
  if (data.ConsumeBool()) {
    screen.putChars(std::string(static_cast<std::size_t>(screen.lineWidth() - column + 1), 'x'));
  }
  screen.setCursorShown(data.ConsumeBool());
}

void editOneLine(FuzzedDataProvider& data, TextScreen& screen, std::string& lineBuffer) {
  std::string model;
  KeyPress lastKey;
  Position written{};
  std::size_t lengthBefore = 0;
  const bool shownBefore = screen.cursorShown();

  const auto readKey = [&] {
    lastKey = nextKey(data);
    written = nextCell(screen);
    lengthBefore = lineBuffer.size();
    applyToModel(model, lastKey);
    return lastKey;
  };
  const auto present = [&] {
    checkCursor(screen);
    FUZZ_CHECK(lineBuffer.size() <= console::kMaxLineLength, "the line holds %zu characters",
               lineBuffer.size());
    if (lineBuffer.size() > lengthBefore) {
      const console::Cell& cell = screen.cell(written.row, written.column);
      FUZZ_CHECK(cell.code == lastKey.code && cell.attribute == screen.currentAttribute(),
                 "key %u shows as code %u at (%d,%d)", lastKey.code, cell.code, written.row,
                 written.column);
    } else if (lineBuffer.size() < lengthBefore) {
      FUZZ_CHECK(!screen.pendingWrap() &&
                     screen.cell(screen.cursorRow(), screen.cursorColumn()).code == ' ',
                 "an erase left the cursor at (%d,%d) on code %u", screen.cursorRow(),
                 screen.cursorColumn(),
                 screen.cell(screen.cursorRow(), screen.cursorColumn()).code);
    }
  };

  console::editLine(screen, lineBuffer, readKey, present);

  checkCursor(screen);
  FUZZ_CHECK(lineBuffer == model, "the line holds %zu characters, the keys make %zu",
             lineBuffer.size(), model.size());
  FUZZ_CHECK(screen.cursorShown() == shownBefore, "the cursor's visibility changed");

  console::TextStore texts;
  {
    const console::Text field = console::takeField(lineBuffer, texts);
    FUZZ_CHECK(lineBuffer.find(field.codes()) != std::string::npos,
               "the field is not part of the line");
    FUZZ_CHECK(field.codes() == expectedField(lineBuffer), "the field is %zu characters, not %zu",
               field.codes().size(), expectedField(lineBuffer).size());
  }
  FUZZ_CHECK(texts.liveCount() == 0, "the field's text was not released");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  TextScreen screen;
  std::string lineBuffer;
  placeStart(data, screen);
  do {
    editOneLine(data, screen, lineBuffer);
  } while (data.remaining_bytes() > 0);
  return 0;
}
