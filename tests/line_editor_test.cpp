// The line input on a real text screen: prompt, echo, the erase keys across row boundaries and
// the owed scroll, the 255-character line; and the rule that takes a line's first field.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;
using console::Text;
using console::TextScreen;

const KeyPress kEnter = charKey(13);
const KeyPress kBackspace = charKey(8);
const KeyPress kEsc = charKey(27);
// Left erases the last character just as Backspace does, while Right and F1 are stored in the line
// as code 0.
const KeyPress kLeft = extendedKey(75);
const KeyPress kRight = extendedKey(77);
const KeyPress kF1 = extendedKey(59);

// A list of keys written as strings of ordinary keys and single keys.
std::vector<KeyPress> keys(std::initializer_list<std::variant<std::string, KeyPress>> parts) {
  std::vector<KeyPress> list;
  for (const auto& part : parts) {
    if (const auto* text = std::get_if<std::string>(&part)) {
      for (const char c : *text) list.push_back(charKey(static_cast<std::uint8_t>(c)));
    } else {
      list.push_back(std::get<KeyPress>(part));
    }
  }
  return list;
}

// The keys of a line, typed as fast as the line input takes them: each one as soon as the
// queue has room for it.
class TypedAhead : public console::KeySource {
 public:
  explicit TypedAhead(const std::vector<KeyPress>& keys) : keys_(keys.begin(), keys.end()) {}
  // A key leaves the list only once the queue has accepted it, so a line of 300 keys passes
  // through the small queue without loss.
  void collectKeys(console::KeyQueue& queue) override {
    while (!keys_.empty() && queue.push(keys_.front())) keys_.pop_front();
  }
  // Reached when the list holds no Enter: the exception ends the test, which would otherwise wait
  // forever.
  void waitForKeys(console::Micros) override { throw console::KeyboardGone{}; }

 private:
  std::deque<KeyPress> keys_;
};

// What the player sees: the grid's codes, the cursor and whether it shows.
struct Seen {
  std::array<std::string, TextScreen::screenRows> rows;
  int row = 0;
  int column = 0;
  // Part of the comparison because a scroll that is still owed shows in neither the rows nor the
  // cursor's place alone.
  bool pendingWrap = false;
  bool cursorShown = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const TextScreen& screen) {
  Seen view;
  for (int row = 1; row <= TextScreen::screenRows; ++row) view.rows[row - 1] = screen.rowText(row);
  view.row = screen.cursorRow();
  view.column = screen.cursorColumn();
  view.pendingWrap = screen.pendingWrap();
  view.cursorShown = screen.cursorShown();
  return view;
}

// GoogleTest finds this function by argument lookup, so it must stay in the namespace of Seen.
// Blank rows are left out to keep a failure readable.
void PrintTo(const Seen& view, std::ostream* out) {
  *out << "cursor (" << view.row << "," << view.column << ")" << (view.pendingWrap ? " wrap" : "")
       << (view.cursorShown ? " shown" : " hidden");
  for (int row = 1; row <= TextScreen::screenRows; ++row) {
    const std::string& text = view.rows[row - 1];
    if (text.find_first_not_of(' ') != std::string::npos) *out << "\n" << row << ": " << text;
  }
}

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

class LineEditorTest : public ::testing::Test {
 protected:
  // editLine alone with `typed`; at every key and at the end, whatever changed on the screen
  // must have been presented.
  void edit(const std::vector<KeyPress>& typed) {
    std::deque<KeyPress> pending(typed.begin(), typed.end());
    // The editor calls this whenever it wants a key, which makes it the moment to check that the
    // previous key's effect has been presented. The cursor flag can only fall, so one hidden
    // moment is remembered.
    const auto readKey = [&] {
      expectAllPresented();
      cursorShownWhileEditing_ = cursorShownWhileEditing_ && screen_.cursorShown();
      if (pending.empty()) throw console::KeyboardGone{};
      const KeyPress key = pending.front();
      pending.pop_front();
      return key;
    };
    console::editLine(screen_, line_, readKey, presenter());
    // No key is read after Enter, so whatever changed last needs a check of its own.
    expectAllPresented();
  }

  // inputLine through a keyboard whose keys were all typed ahead.
  Text inputLine(std::string_view prompt, const std::vector<KeyPress>& typed,
                 bool noQuestionMark = false, bool noLineEnd = false) {
    // Source and keyboard are new for each call, while the screen carries over: a second inputLine
    // in a test starts where the first left the cursor.
    TypedAhead source(typed);
    console::Keyboard keyboard(source, texts_);
    Text field = keyboard.inputLine(screen_, presenter(), prompt, noQuestionMark, noLineEnd);
    expectAllPresented();
    return field;
  }

  // Each call copies the whole screen as it is then; any later change makes it differ from the
  // copy until the next call.
  std::function<void()> presenter() {
    return [this] { presented_ = seen(screen_); };
  }
  void expectAllPresented() { EXPECT_EQ(seen(screen_), presented_) << "a change not presented"; }

  TextScreen screen_;
  std::string line_;
  console::TextStore texts_;  // where inputLine makes its fields
  // Initialised from screen_, so it must be declared after it. The untouched screen counts as
  // presented.
  Seen presented_ = seen(screen_);
  bool cursorShownWhileEditing_ = true;
};

TEST_F(LineEditorTest, EnterAtOnceGivesTheEmptyTextOnTheNextRow) {
  const Text field = inputLine("Scrivi>", {kEnter});
  EXPECT_TRUE(field.empty());
  EXPECT_EQ(screen_.rowText(1), "Scrivi>? " + blanks(71));
  EXPECT_EQ(screen_.cursorRow(), 2);
  EXPECT_EQ(screen_.cursorColumn(), 1);
}

TEST_F(LineEditorTest, CursorShowsWhileEditingAndHidesAgain) {
  inputLine("P", keys({"ab", kEnter}));
  EXPECT_TRUE(cursorShownWhileEditing_);
  EXPECT_FALSE(screen_.cursorShown());

  screen_.setCursorShown(true);
  // The test itself has just changed the screen, so the copy is renewed to keep that from being
  // blamed on the editor.
  presented_ = seen(screen_);
  edit({kEnter});
  // Editing puts the cursor back as it found it, and here it was already shown.
  EXPECT_TRUE(screen_.cursorShown());
}

TEST_F(LineEditorTest, PromptStartsWhereTheCursorStandsAndWraps) {
  // Columns 75 to 80 take ABCDEF; GH, the question mark and the echo go on in row 4, and Enter
  // then leads to row 5.
  screen_.moveCursor(3, 75);
  inputLine("ABCDEFGH", keys({"7", kEnter}));
  EXPECT_EQ(screen_.rowText(3).substr(74), "ABCDEF");
  EXPECT_EQ(screen_.rowText(4).substr(0, 6), "GH? 7 ");
  EXPECT_EQ(screen_.cursorRow(), 5);
}

TEST_F(LineEditorTest, OptionsLeaveOutTheQuestionMarkAndTheLineEnd) {
  const Text field = inputLine("P", keys({"x", kEnter}), true, true);
  EXPECT_EQ(field.codes(), "x");
  EXPECT_EQ(screen_.rowText(1).substr(0, 3), "Px ");
  EXPECT_EQ(screen_.cursorRow(), 1);
  EXPECT_EQ(screen_.cursorColumn(), 3);
}

TEST_F(LineEditorTest, KeysTypedAheadAreEchoedAfterThePrompt) {
  const Text field = inputLine("Livello>", keys({"12", kEnter}));
  EXPECT_EQ(field.codes(), "12");
  EXPECT_EQ(screen_.rowText(1).substr(0, 13), "Livello>? 12 ");
}

TEST_F(LineEditorTest, LineEndingInColumn80LeavesAnEmptyRow) {
  screen_.moveCursor(5, 1);
  // The prompt's three characters and 77 more fill the row exactly. The cursor has already moved
  // on to row 6, and the line end takes it from there to row 7.
  inputLine("P", keys({std::string(77, 'x'), kEnter}));
  EXPECT_EQ(screen_.rowText(5), "P? " + std::string(77, 'x'));
  EXPECT_EQ(screen_.rowText(6), blanks(80));
  EXPECT_EQ(screen_.cursorRow(), 7);
  EXPECT_EQ(screen_.cursorColumn(), 1);
}

TEST_F(LineEditorTest, BackspaceFromColumnOneBlanksColumn80OfTheRowAbove) {
  screen_.moveCursor(5, 4);
  // From column 4 the row has room for 77, so the last x lands in column 1 of row 6. The first
  // Backspace removes it, the second steps back to column 80 of row 5. The cursor stays there,
  // since editLine adds no line end.
  edit(keys({std::string(78, 'x'), kBackspace, kBackspace, kEnter}));
  EXPECT_EQ(line_, std::string(76, 'x'));
  EXPECT_EQ(screen_.rowText(5), blanks(3) + std::string(76, 'x') + " ");
  EXPECT_EQ(screen_.rowText(6), blanks(80));
  EXPECT_EQ(screen_.cursorRow(), 5);
  EXPECT_EQ(screen_.cursorColumn(), 80);
}

TEST_F(LineEditorTest, EscErasesAcrossRowsAndTheNextKeyTakesTheFirstPlace) {
  screen_.moveCursor(5, 1);
  // The line covers 77 cells of row 5 and 23 of row 6. Esc clears them all but leaves the prompt,
  // so the 3 stands in column 4.
  const Text field = inputLine("P", keys({std::string(100, 'a'), kEsc, "3", kEnter}));
  EXPECT_EQ(field.codes(), "3");
  EXPECT_EQ(screen_.rowText(5), "P? 3" + blanks(76));
  EXPECT_EQ(screen_.rowText(6), blanks(80));
}

TEST_F(LineEditorTest, EraseKeysOnAnEmptyLineDoNothing) {
  screen_.putChars("P? ");
  const Seen before = seen(screen_);
  // Erasing stops at the start of the line and must not eat into the prompt before it.
  edit({kBackspace, kEsc, kLeft, kEnter});
  EXPECT_EQ(seen(screen_), before);
  EXPECT_TRUE(line_.empty());
}

TEST_F(LineEditorTest, FullLineDropsCharacterKeysButStillErases) {
  // Of the 300 keys 255 are kept, laid out as 77 + 80 + 80 + 18; the other 45 leave no echo.
  const Text field = inputLine("P", keys({std::string(300, 'x'), kEnter}));
  EXPECT_EQ(field.length(), 255);
  EXPECT_EQ(screen_.rowText(1), "P? " + std::string(77, 'x'));
  EXPECT_EQ(screen_.rowText(2), std::string(80, 'x'));
  EXPECT_EQ(screen_.rowText(3), std::string(80, 'x'));
  EXPECT_EQ(screen_.rowText(4), std::string(18, 'x') + blanks(62));

  // Backspace brings the full line down to 254, which makes room for the y.
  const Text edited = inputLine("P", keys({std::string(300, 'x'), kBackspace, "y", kEnter}));
  EXPECT_EQ(edited.codes(), std::string(254, 'x') + "y");
}

TEST_F(LineEditorTest, ExtendedKeysOtherThanLeftStoreCodeZero) {
  // Left removes the b, then Right and F1 add one zero each, echoed in columns 5 and 6 after "P?
  // a".
  const Text field = inputLine("P", keys({"ab", kLeft, kRight, kF1, kEnter}));
  EXPECT_EQ(field.codes(), std::string("a\0\0", 3));
  EXPECT_EQ(screen_.cell(1, 5).code, 0);
  EXPECT_EQ(screen_.cell(1, 6).code, 0);
}

TEST_F(LineEditorTest, ControlCodesAreStoredAndShownAsGlyphs) {
  // Tab and bell have no effect of their own here: each code takes one cell and one place in the
  // line.
  const Text field = inputLine("P", keys({"a", charKey(3), charKey(9), charKey(7), kEnter}));
  EXPECT_EQ(field.codes(), "a\x03\x09\x07");
  EXPECT_EQ(screen_.rowText(1).substr(0, 8), "P? a\x03\x09\x07 ");
}

TEST_F(LineEditorTest, EraseAtTheBottomDoesTheOwedScrollFirst) {
  screen_.putChars("top");
  screen_.moveCursor(24, 1);
  // The z fills column 80 of row 24 and leaves a scroll owed. Backspace carries it out first,
  // which pushes "top" off the screen and the line up to row 23, and only then blanks the z there.
  edit(keys({std::string(79, 'a') + "z", kBackspace, kEnter}));
  EXPECT_FALSE(screen_.pendingWrap());
  EXPECT_EQ(screen_.rowText(1), blanks(80));
  EXPECT_EQ(screen_.rowText(23), std::string(79, 'a') + " ");
  EXPECT_EQ(screen_.rowText(24), blanks(80));
  EXPECT_EQ(screen_.cursorRow(), 23);
  EXPECT_EQ(screen_.cursorColumn(), 80);
}

struct FieldCase {
  std::string line;
  std::string field;
};

TEST(TakeField, FollowsTheBlankQuoteAndCommaRules) {
  // Leading blanks, tabs and line feeds are skipped, and a comma ends the field. A quote counts
  // only as the first character: the field then runs to the next quote or the end of the line,
  // keeping commas and blanks, and what follows the closing quote is ignored.
  const FieldCase cases[] = {
      {"", ""},
      {"  s", "s"},
      {"s ", "s "},
      {"1,2", "1"},
      {"\t3", "3"},
      {"\n \t5", "5"},
      {"\r5", "\r5"},  // a carriage return is not skipped
      {",5", ""},
      {"\"s\"", "s"},
      {"\"", ""},
      {"\"12  ", "12  "},
      {"\"a,b\"c", "a,b"},
      {"a\"b", "a\"b"},
      {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const FieldCase& testCase : cases) {
    SCOPED_TRACE(testCase.line);
    console::TextStore texts;
    EXPECT_EQ(console::takeField(testCase.line, texts).codes(), testCase.field);
  }
}

}  // namespace
