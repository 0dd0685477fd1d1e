// The steps of a game, one file each, all working on the one QuizState.
#pragma once

#include "console/console.h"
#include "quiz/quiz_state.h"
#include "quiz/tables.h"

namespace quiz {

// menu.cpp: the screen's set-up and the title, shown once at start-up.
void setUpScreen(console::Console& console);
void showTitle(console::Console& console);
// The menu, the choice of operation and level, and the key wait that stirs the random
// sequence. Entered on a screen whose cursor stands where the menu begins.
void runMenu(console::Console& console, QuizState& state);

// question.cpp
// The operation chosen at the menu, 1 to 4 (OperationNumber), and its entry of the table.
int operationNumber(console::Console& console, const QuizState& state);
const OperationEntry& currentOperation(console::Console& console, const QuizState& state);
void startQuestion(console::Console& console, QuizState& state);
// Sets expectedResult (ordering or rebuilding the operands where the operation needs it) and
// shows the question line. Run again at every countdown second; after the first run it
// changes nothing and draws nothing.
void prepareAndShowQuestion(console::Console& console, QuizState& state);

// countdown.cpp
enum class CountdownEnd { answered, timedOut };
CountdownEnd runCountdown(console::Console& console, QuizState& state);

// verdict.cpp
void judgeAnswer(console::Console& console, QuizState& state);
void reportTimeOut(console::Console& console, QuizState& state);
enum class NextStep { sameOperation, menu, finalScore };
// The prompts after a question. On the way back to the menu the screen is cleared.
NextStep askHowToGoOn(console::Console& console, QuizState& state);

// score.cpp
void showFinalScore(console::Console& console, const QuizState& state);

}  // namespace quiz
