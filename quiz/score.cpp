// The final score of the run and the farewell.
#include <string_view>

#include "quiz/steps.h"
#include "quiz/store.h"
#include "quiz/tables.h"

namespace quiz {

namespace {

using console::Console;
using console::Extended;
using console::floorOf;

constexpr std::string_view kScoreLabel = "Il tuo punteggio e' stato:";
constexpr std::string_view kFarewell = "Grazie per la partita!";

// A right answer is worth 100 points in a game of fewer than 5 questions, 200 in one of 5 to
// 9 and 400 from 10 on; wrong answers and time-outs only count towards the length.
Real scoreOf(Console& console, const QuizState& state) {
  const Real totalAsked = storeChecked(console, Extended{state.wrongCount} + state.rightCount);
  const Extended right = state.rightCount;
  if (totalAsked < kShortGameQuestions) return storeChecked(console, kPointsPerRightAnswer * right);
  if (totalAsked < kMediumGameQuestions) {
    return storeChecked(console, floorOf(kMediumGameFactor * right * kPointsPerRightAnswer));
  }
  return storeChecked(console, floorOf(kLongGameFactor * right * kPointsPerRightAnswer));
}

// The score goes into the second print zone of the row below its label.
void showScore(Console& console, Real finalScore) {
  console.moveCursor(kScoreRow, kScoreColumn);
  console.printText(kScoreLabel);
  console.endLine();
  console.nextPrintZone();
  console.printNumber(finalScore);
  console.endLine();
}

}  // namespace

void showFinalScore(Console& console, const QuizState& state) {
  console.clearScreen();
  showScore(console, scoreOf(console, state));
  console.moveCursor(kFarewellRow, kFarewellColumn);
  console.printText(kFarewell);
  console.endLine();
}

}  // namespace quiz
