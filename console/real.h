// Reals: every variable of the game is a single-precision float; expressions are evaluated in
// the 80-bit extended format and rounded only when stored.
#pragma once

#include <cstdint>

#include "console/extended.h"
#include "console/run_error.h"

namespace console {

using Real = float;
using Extended = Extended80;
using Whole = std::int16_t;

// True when storing `value` into a variable is an overflow: its magnitude is 2^128 - 2^103 or
// more, half way between the largest float and 2^128, from where it would round to infinity.
bool overflowsWhenStored(Extended value);

// Rounds `value` to single precision for a store. A value that overflows when stored is run
// error 6; a NaN is run error 5; a fault already in `pending` is raised in their place.
Real storeReal(Extended value, PendingError& pending, const Where& where = Where::current());

// Extended-format quotient; a zero divisor (0/0 included) or infinity / infinity is noted in
// `pending` as run error 11, a quotient of finite values too large for the extended format as
// 6. The store or check that follows reports it: an infinity or NaN returned here never
// reaches a variable.
Extended divideReals(Extended dividend, Extended divisor, PendingError& pending);

// The largest whole value not above x, in the extended format. Exact; never fails.
Extended floorOf(Extended x);

// x to the nearest whole number, ties to even; run error 6 outside -32768..32767 (or the fault
// already in `pending`).
Whole roundToWhole(Extended x, PendingError& pending, const Where& where = Where::current());

// Index of the continuation to take: n when 1 <= n <= count, otherwise 0 ("go on after").
int selectBranch(Whole n, int count);

}  // namespace console
