// The one record of the game: counters, choices, the current question, the countdown and the
// typed answer. Every number is a single-precision real, as the game computes with them.
#pragma once

#include "console/real.h"
#include "console/text.h"

namespace quiz {

using console::Real;
using console::Text;

struct QuizState {
  Real rightCount = 0;     // answered right during the run; never reset
  Real wrongCount = 0;     // answered wrong or not in time; never reset
  Real answerColumn = 30;  // column of row 8 where the next typed digit goes
  Text answerText;         // digits typed so far; emptied together with answerColumn
  Text replyText;          // last line read at a prompt
  Real operation = 0;      // 1 addition, 2 subtraction, 3 multiplication, 4 division
  Real level = 0;          // 0 (hardest) to 9 (easiest)
  Text keyText;            // last text the key poll gave
  Real maxFirst = 0;       // bounds of the two operand draws
  Real maxSecond = 0;
  Real firstOperand = 0;  // the two numbers shown in the question
  Real secondOperand = 0;
  Real expectedResult = 0;
  Real secondsLeft = 0;    // the value the status line shows
  Real secondStarted = 0;  // clock reading when the current countdown second began
};

}  // namespace quiz
