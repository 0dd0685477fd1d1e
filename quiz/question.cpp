// A new question: the counters, the operand draws, and the question line with the result it
// expects.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "quiz/steps.h"
#include "quiz/store.h"
#include "quiz/tables.h"

namespace quiz {

namespace {

using console::Console;
using console::Extended;
using console::floorOf;

constexpr std::string_view kRightLabel = "                    ESATTE: ";
constexpr std::string_view kWrongLabel = "               ERRATE: ";
constexpr std::string_view kQuestionStart = "QUANTO FA ";
constexpr std::string_view kQuestionEnd = "?";

// 1 + floor(bound * r) for a fresh fraction r, none of it rounded before the store: a fraction
// rounded to single precision could be 1 and give bound + 1.
Real drawOperand(Console& console, Real bound) {
  return storeChecked(console, 1 + floorOf(bound * console.randomFraction()));
}

// The minuend is the larger operand, so the result is never negative.
void prepareSubtraction(Console& console, QuizState& state) {
  if (state.secondOperand > state.firstOperand) {
    std::swap(state.firstOperand, state.secondOperand);
  }
  state.expectedResult = storeChecked(console, Extended{state.firstOperand} - state.secondOperand);
}

// The dividend is rebuilt from divisor and quotient so that the division shown is exact; a
// small divisor or quotient is raised, so a second run finds nothing to change or draw.
void prepareDivision(Console& console, QuizState& state) {
  if (state.secondOperand < kSmallestDivisor) {
    state.secondOperand = storeChecked(console, Extended{state.secondOperand} + kDivisorRaise);
  }
  state.expectedResult =
      storeChecked(console, floorOf(console.divideReals(state.firstOperand, state.secondOperand)));
  if (state.expectedResult < kSmallestQuotient) {
    state.expectedResult = storeChecked(
        console, kSmallestQuotient + floorOf(kQuotientSpread * console.randomFraction()));
  }
  state.firstOperand = storeChecked(console, Extended{state.secondOperand} * state.expectedResult);
}

}  // namespace

int operationNumber(Console& console, const QuizState& state) {
  const int branch = console::selectBranch(console.roundToWhole(state.operation),
                                           static_cast<int>(kOperations.size()));
  if (branch == 0) {
    std::fprintf(stderr, "numerandia: errore interno: l'operazione %g non è nel menu\n",
                 static_cast<double>(state.operation));
    std::abort();
  }
  return branch;
}

const OperationEntry& currentOperation(Console& console, const QuizState& state) {
  return kOperations[operationNumber(console, state) - 1];
}

void startQuestion(Console& console, QuizState& state) {
  console.clearScreen();
  console.endLine();
  console.printText(kRightLabel);
  console.printNumber(state.rightCount);
  console.printText(kWrongLabel);
  console.printNumber(state.wrongCount);
  console.endLine();

  const OperationEntry& operation = currentOperation(console, state);
  state.maxFirst = operation.maxFirst;
  state.maxSecond = operation.maxSecond;
  state.firstOperand = drawOperand(console, state.maxFirst);
  state.secondOperand = drawOperand(console, state.maxSecond);
}

void prepareAndShowQuestion(Console& console, QuizState& state) {
  switch (operationNumber(console, state)) {
    case kAddition:
      state.expectedResult =
          storeChecked(console, Extended{state.secondOperand} + state.firstOperand);
      break;
    case kSubtraction:
      prepareSubtraction(console, state);
      break;
    case kMultiplication:
      state.expectedResult =
          storeChecked(console, Extended{state.firstOperand} * state.secondOperand);
      break;
    case kDivision:
      prepareDivision(console, state);
      break;
  }

  const OperationEntry& operation = currentOperation(console, state);

  console.moveCursor(kQuestionRow, kQuestionColumn);
  console.printText(kQuestionStart);
  console.printNumber(state.firstOperand);
  console.printText(operation.sign);
  console.printNumber(state.secondOperand);
  console.printText(kQuestionEnd);
  console.endLine();
}

}  // namespace quiz
