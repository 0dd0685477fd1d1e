/*
 * Runs a game's steps in order on one QuizState, so the operation and level chosen in the menu
 * hold for each question until the menu runs again.
 */
#include "quiz/game.h"

#include "quiz/quiz_state.h"
#include "quiz/steps.h"

namespace quiz {

namespace {

using console::Console;

void askOneQuestion(Console& console, QuizState& state) {
  startQuestion(console, state);
  if (runCountdown(console, state) == CountdownEnd::answered) {
    judgeAnswer(console, state);
  } else {
    reportTimeOut(console, state);
  }
}

// Menu and questions until the player declines both another question and another operation.
void playUntilDone(Console& console, QuizState& state) {
  for (;;) {
    runMenu(console, state);
    NextStep next;
    do {
      askOneQuestion(console, state);
      next = askHowToGoOn(console, state);
    } while (next == NextStep::sameOperation);
    // Any other step goes back to the menu, keeping the state.
    if (next == NextStep::finalScore) return;
  }
}

}  // namespace

int runGame(Console& console) {
  try {
    console.startProgram();
    QuizState state;
    setUpScreen(console);
    showTitle(console);
    playUntilDone(console, state);
    showFinalScore(console, state);
    return console.endProgram();
  } catch (const console::RunError& error) {
    // A run error skips the steps left; WindowClosed is not caught here and unwinds to the caller.
    return console.reportRunError(error);
  }
}

}  // namespace quiz
