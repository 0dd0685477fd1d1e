// The end of a question: the verdict or the time-out, the counters, and the two prompts that
// decide how the game goes on.
#include <string_view>

#include "console/parse_number.h"
#include "quiz/steps.h"
#include "quiz/store.h"
#include "quiz/tables.h"

namespace quiz {

namespace {

using console::Console;
using console::Extended;

constexpr std::string_view kRightAnswer = "Bravo!Risposta esatta!";
constexpr std::string_view kWrongAnswer = "Mi dispiace,la risposta esatta era ";
constexpr std::string_view kTimeUp = "Mi dispiace,il tempo e' scaduto.";
constexpr std::string_view kAnswerWas = "La risposta esatta era ";
constexpr std::string_view kFullStop = ".";
constexpr std::string_view kAgainPrompt = "Ancora(S/N)";
constexpr std::string_view kOtherOperationPrompt = "Altra operazione(S/N)";

// Leading zeros count as nothing and an empty answer is 0. Up to 51 digits fit in the answer
// field, so a player can type a number too large to store; no question expects anything near
// it, so such an answer is wrong, not an overflow.
bool answerIsRight(Console& console, const QuizState& state) {
  const Extended value = console::parseNumber(state.answerText.codes());
  if (console::overflowsWhenStored(value)) return false;
  const Real answer = storeChecked(console, value);
  return answer == state.expectedResult;
}

void countOneMore(Console& console, Real& counter) {
  counter = storeChecked(console, Extended{counter} + 1);
}

// The line that tells the right answer: the label, the number, a full stop.
void showExpected(Console& console, std::string_view label, const QuizState& state) {
  console.printText(label);
  console.printNumber(state.expectedResult);
  console.printText(kFullStop);
  console.endLine();
}

bool isReply(const Text& reply, std::string_view lower, std::string_view upper) {
  return console::textEquals(reply, lower) || console::textEquals(reply, upper);
}

}  // namespace

void judgeAnswer(Console& console, QuizState& state) {
  console.moveCursor(kVerdictRow, kVerdictColumn);
  if (answerIsRight(console, state)) {
    console.printText(kRightAnswer);
    console.endLine();
    countOneMore(console, state.rightCount);
  } else {
    showExpected(console, kWrongAnswer, state);
    countOneMore(console, state.wrongCount);
  }
}

// Digits typed but not submitted are not judged.
void reportTimeOut(Console& console, QuizState& state) {
  console.playTune(kTimeUpTune);
  console.clearScreen();
  console.moveCursor(kTimeOutRow, kTimeOutColumn);
  console.printText(kTimeUp);
  console.endLine();
  console.moveCursor(kVerdictRow, kVerdictColumn);
  showExpected(console, kAnswerWas, state);
  countOneMore(console, state.wrongCount);
}

// Only the exact one-letter replies count: "s " or "si" is not yes, and an empty reply to the
// second prompt leads back to the menu.
NextStep askHowToGoOn(Console& console, QuizState& state) {
  console.endLine();
  state.replyText = console.inputLine(kAgainPrompt);
  state.answerText = Text{};
  state.answerColumn = kFirstAnswerColumn;
  if (isReply(state.replyText, "s", "S")) return NextStep::sameOperation;

  console.endLine();
  state.replyText = console.inputLine(kOtherOperationPrompt);
  if (isReply(state.replyText, "n", "N")) return NextStep::finalScore;
  console.clearScreen();
  return NextStep::menu;
}

}  // namespace quiz
