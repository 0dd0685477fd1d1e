#include "console/real.h"

namespace console {

namespace {

// Half way between the largest float and 2^128: from here on a store would round to infinity.
constexpr Extended kStoreOverflow{0x1p128 - 0x1p103};

// Notes an arithmetic fault and reports it (or the one noted before it) at once.
[[noreturn]] void raiseArithmeticFault(std::uint8_t code, PendingError& pending,
                                       const Where& where) {
  pending.note(code);
  pending.check(where);
  raiseRunError(code, where);  // not reached: a fault is pending
}

}  // namespace

bool overflowsWhenStored(Extended value) {
  return abs(value) >= kStoreOverflow;
}

Real storeReal(Extended value, PendingError& pending, const Where& where) {
  if (value.isNaN()) raiseArithmeticFault(kIllegalFunctionCall, pending, where);
  if (overflowsWhenStored(value)) raiseArithmeticFault(kOverflow, pending, where);
  return static_cast<Real>(value);
}

Extended divideReals(Extended dividend, Extended divisor, PendingError& pending) {
  const Extended quotient = dividend / divisor;
  if (divisor == 0 || (dividend.isInfinite() && divisor.isInfinite())) {
    pending.note(kDivisionByZero);
  } else if (quotient.isInfinite() && !dividend.isInfinite()) {
    pending.note(kOverflow);
  }
  return quotient;
}

Extended floorOf(Extended x) {
  return roundToIntegral(x, Rounding::down);
}

Whole roundToWhole(Extended x, PendingError& pending, const Where& where) {
  const Extended rounded = roundToIntegral(x, Rounding::nearestEven);
  // A NaN fails both tests.
  if (!(rounded >= -32768 && rounded <= 32767)) raiseArithmeticFault(kOverflow, pending, where);
  return static_cast<Whole>(rounded);
}

int selectBranch(Whole n, int count) {
  return n >= 1 && n <= count ? n : 0;
}

}  // namespace console
