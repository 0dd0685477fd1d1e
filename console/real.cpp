#include "console/real.h"

#include <cmath>

namespace console {

namespace {

// Half way between the largest float and 2^128: from here on a store would round to infinity.
constexpr Extended kStoreOverflow = 0x1p128L - 0x1p103L;

// Notes an arithmetic fault and reports it (or the one noted before it) at once.
[[noreturn]] void raiseArithmeticFault(std::uint8_t code, const Where& where) {
  notePendingError(code);
  checkPendingError(where);
  raiseRunError(code, where);  // not reached: a fault is pending
}

}  // namespace

Real storeReal(Extended value, const Where& where) {
  if (std::isnan(value)) raiseArithmeticFault(kIllegalFunctionCall, where);
  if (std::fabs(value) >= kStoreOverflow) raiseArithmeticFault(kOverflow, where);
  return static_cast<Real>(value);
}

Extended divideReals(Extended dividend, Extended divisor) {
  const Extended quotient = dividend / divisor;
  if (divisor == 0 || (std::isinf(dividend) && std::isinf(divisor))) {
    notePendingError(kDivisionByZero);
  } else if (std::isinf(quotient) && !std::isinf(dividend)) {
    notePendingError(kOverflow);
  }
  return quotient;
}

Extended floorOf(Extended x) {
  return std::floor(x);
}

Whole roundToWhole(Extended x, const Where& where) {
  // Outside this range no rounding can land in -32768..32767 (and a NaN fails both tests).
  if (!(x >= -32768.5L && x < 32767.5L)) raiseArithmeticFault(kOverflow, where);
  const Extended below = std::floor(x);
  const Extended fraction = x - below;  // exact: both lie in the same binade or below
  Extended rounded = below;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(below, 2.0L) != 0)) rounded += 1;
  return static_cast<Whole>(rounded);
}

int selectBranch(Whole n, int count) {
  return n >= 1 && n <= count ? n : 0;
}

}  // namespace console
