// The timed answer entry: a countdown of whole clock seconds, the status line, and the keys
// that build the answer digit by digit.
#include <algorithm>
#include <string>
#include <string_view>

#include "quiz/steps.h"
#include "quiz/store.h"
#include "quiz/tables.h"

namespace quiz {

namespace {

using console::Console;
using console::Extended;
using console::floorOf;

constexpr std::string_view kStatusStart = "HAI ";
constexpr std::string_view kStatusEnd = "  SECONDI PER RISPONDERE. ";
constexpr std::string_view kEnterKey = "\r";  // Enter gives code 13
constexpr std::string_view kCancelKey = "c", kCancelKeyUpper = "C";

enum class KeyOutcome { goOn, enter };

void showStatus(Console& console, const QuizState& state) {
  console.moveCursor(kStatusRow, kStatusColumn);
  console.printText(kStatusStart);
  console.printNumber(state.secondsLeft);
  console.printText(kStatusEnd);
  console.endLine();
}

// Blanks the whole answer field: at least the operation's usual width, and every digit when
// the answer was longer, so the row never shows digits that are not the answer.
void cancelAnswer(Console& console, QuizState& state) {
  const int blanks = std::max<int>(currentOperation(console, state).cancelBlanks,
                                   console::textLength(state.answerText));
  state.answerText = Text{};
  state.answerColumn = kFirstAnswerColumn;
  console.moveCursor(kAnswerRow, kFirstAnswerColumn);
  console.printText(std::string(blanks, ' '));
  console.endLine();
}

// A digit goes into the next cell of the answer field. Once the field has reached the last
// column the row has no cell left, and the digit is ignored like any other stray key.
void takeDigit(Console& console, QuizState& state) {
  const int column = console.roundToWhole(state.answerColumn);
  if (column > kLastColumn) return;
  console.moveCursor(kAnswerRow, column);
  console.printText(state.keyText);
  console.endLine();
  state.answerColumn = storeChecked(console, Extended{state.answerColumn} + 1);
  state.answerText = console::concatText(state.answerText, state.keyText);
}

KeyOutcome handleKey(Console& console, QuizState& state) {
  if (console::textEquals(state.keyText, kEnterKey)) return KeyOutcome::enter;
  if (console::textEquals(state.keyText, kCancelKey) ||
      console::textEquals(state.keyText, kCancelKeyUpper)) {
    cancelAnswer(console, state);
    return KeyOutcome::goOn;
  }
  // Extended keys begin with code 0 and end here too.
  const int code = console::charCode(state.keyText);
  if (code < '0' || code > '9') return KeyOutcome::goOn;
  takeDigit(console, state);
  return KeyOutcome::goOn;
}

// The polls of one countdown second; a key taken counts as a poll. True on Enter.
bool pollKeys(Console& console, QuizState& state) {
  for (int poll = 0; poll < kPollsPerSecond; ++poll) {
    state.keyText = console.pollKey();
    if (state.keyText.empty()) continue;
    if (handleKey(console, state) == KeyOutcome::enter) return true;
  }
  return false;
}

// Sleeps until the clock's whole second is no longer that of `started`, handling each key as
// soon as it arrives, so a digit shows and Enter is judged at once (the keys after Enter stay
// queued for the prompts that follow). The clock is read again after every key, so that keys
// that keep coming, as from a paste, cannot hold the second past its end. The test is for a
// change, not for a larger value, since the clock falls back to 0 at midnight. True on Enter.
bool waitForNextSecond(Console& console, QuizState& state, Extended started) {
  while (floorOf(console.clockSeconds()) == floorOf(started)) {
    state.keyText = console.pollKey();
    if (state.keyText.empty()) {
      console.waitForKeyOrNextSecond();
    } else if (handleKey(console, state) == KeyOutcome::enter) {
      return true;
    }
  }
  return false;
}

}  // namespace

CountdownEnd runCountdown(Console& console, QuizState& state) {
  state.secondsLeft =
      storeChecked(console, kSecondsPerLevel * Extended{state.level} + kSecondsPerLevel);
  while (state.secondsLeft >= 0) {
    // The wait compares with the reading itself: rounded to single precision, a reading just
    // below a whole second (about one tick in 500) becomes that second, the wait would end at
    // once, and so would every later second begun within the same tick, running the whole
    // countdown down in a moment.
    const Extended started = console.clockSeconds();
    state.secondStarted = storeChecked(console, started);
    showStatus(console, state);
    prepareAndShowQuestion(console, state);
    if (pollKeys(console, state)) return CountdownEnd::answered;
    if (state.secondsLeft == 0) return CountdownEnd::timedOut;
    if (waitForNextSecond(console, state, started)) return CountdownEnd::answered;
    state.secondsLeft = storeChecked(console, Extended{state.secondsLeft} - 1);
  }
  return CountdownEnd::timedOut;  // not reached: the test at 0 leaves first
}

}  // namespace quiz
