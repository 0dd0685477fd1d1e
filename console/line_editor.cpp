#include "console/line_editor.h"

#include "console/text_screen.h"

namespace console {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr char kBlank = ' ';
constexpr char kDoubleQuote = '"';
constexpr char kComma = ',';
// What may stand before a field: blanks, tabs and line feeds.
constexpr std::string_view kLeadingSpace = " \t\n";

bool erasesOne(const KeyPress& key) {
  return key.code == kBackspace || key == extendedKey(scan::kLeft);
}

// Blanks the last character of the line on the screen and leaves the cursor on that cell,
// across a row boundary where the line wrapped. stepBack does the scroll a text ending in the
// bottom row's last column still owes, so the blank lands where the character now stands.
void eraseLast(TextScreen& screen, std::string& lineBuffer) {
  lineBuffer.pop_back();
  screen.stepBack();
  screen.putChars(std::string_view(&kBlank, 1));
  screen.stepBack();
}

}  // namespace

void editLine(TextScreen& screen, std::string& lineBuffer, const std::function<KeyPress()>& readKey,
              const std::function<void()>& present) {
  lineBuffer.clear();
  const bool cursorWasHidden = !screen.cursorShown();
  if (cursorWasHidden) {
    screen.setCursorShown(true);
    present();
  }
  for (;;) {
    const KeyPress key = readKey();
    if (erasesOne(key)) {
      if (lineBuffer.empty()) continue;
      eraseLast(screen, lineBuffer);
      present();
    } else if (key.code == kEsc) {
      while (!lineBuffer.empty()) {
        eraseLast(screen, lineBuffer);
        present();
      }
    } else if (key.code == kEnter) {
      break;
    } else if (lineBuffer.size() < kMaxLineLength) {
      // An extended key other than Left stores its code 0 and shows as a blank cell.
      lineBuffer.push_back(static_cast<char>(key.code));
      screen.putChars(std::string_view(&lineBuffer.back(), 1));
      present();
    }
  }
  if (cursorWasHidden) {
    screen.setCursorShown(false);
    present();
  }
}

Text takeField(std::string_view line, TextStore& texts, const Where& where) {
  const std::size_t start = line.find_first_not_of(kLeadingSpace);
  if (start == std::string_view::npos) return Text{};
  std::string_view rest = line.substr(start);
  if (rest.front() == kDoubleQuote) {
    rest.remove_prefix(1);
    return texts.make(rest.substr(0, rest.find(kDoubleQuote)), where);
  }
  return texts.make(rest.substr(0, rest.find(kComma)), where);
}

}  // namespace console
