// Start-up, title, the operation menu, the two validated choices and the key wait.
#include <string_view>

#include "console/parse_number.h"
#include "quiz/steps.h"
#include "quiz/store.h"
#include "quiz/tables.h"

namespace quiz {

namespace {

using console::Console;

constexpr std::string_view kTitleLine = "          Numerandia - esercizi di calcolo a tempo";
constexpr std::string_view kMenuHeader =
    "           -------------------- Menu'operazioni------------------";
constexpr std::string_view kOperationPrompt = "Scrivi il numero corrispondente.>";
constexpr std::string_view kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>";
constexpr std::string_view kPressAnyKey = "Premi un tasto qualsiasi...";

// A one-character reply whose code lies from `lowest` to `highest`; the length is tested
// first, as the code of an empty reply does not exist.
bool isChoice(const Text& reply, int lowest, int highest) {
  if (console::textLength(reply) != 1) return false;
  const int code = console::charCode(reply);
  return code >= lowest && code <= highest;
}

// Asks until the reply is one of the characters `lowest` to `highest`. A refused reply sounds
// the warning and the prompt comes again on the next line; the screen is not cleared.
void readChoice(Console& console, QuizState& state, std::string_view prompt, char lowest,
                char highest) {
  for (;;) {
    state.replyText = console.inputLine(prompt);
    if (isChoice(state.replyText, lowest, highest)) return;
    console.playTune(kRefusedTune);
  }
}

// The questions of a run differ only by the random values thrown away here, one per pass of a
// loop that would poll the keyboard as fast as it can. Rather than spin, the wait sleeps and
// then makes up for the passes it did not make, one per microsecond slept. A key already
// waiting at the first poll costs exactly 1 draw; otherwise the count is 1 (the first pass)
// + the microseconds slept + 1 (the pass that finds the key), and one more for every wake-up
// that finds no key.
void waitForAnyKey(Console& console, QuizState& state) {
  for (;;) {
    console.randomFraction();
    state.keyText = console.pollKey();
    if (!state.keyText.empty()) return;
    console.skipRandom(console.waitForKey());
  }
}

}  // namespace

void setUpScreen(Console& console) {
  console.setTextMode(kTextMode, kColorBurst, kPage);
  console.setLineWidth(kLineWidth);
  console.setColors(kForeground, kBackground, kBorder);
  console.clearScreen();
}

void showTitle(Console& console) {
  console.printText(kTitleLine);
  console.endLine();
}

void runMenu(Console& console, QuizState& state) {
  console.printText(kMenuHeader);
  console.endLine();
  console.endLine();
  for (const OperationEntry& entry : kOperations) {
    console.printText(entry.menuLine);
    console.endLine();
  }

  readChoice(console, state, kOperationPrompt, '1', '4');
  state.operation = storeChecked(console, console::parseNumber(state.replyText.codes()));

  readChoice(console, state, kLevelPrompt, '0', '9');
  console.printText(kPressAnyKey);
  console.endLine();
  state.level = storeChecked(console, console::parseNumber(state.replyText.codes()));

  waitForAnyKey(console, state);
}

}  // namespace quiz
