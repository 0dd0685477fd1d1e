// Reading a number from the start of a text.
#pragma once

#include <string_view>

#include "console/real.h"

namespace console {

// The value of the number written at the start of `codes`, in the extended format: leading
// blanks, tabs and line feeds skipped; a decimal number with optional sign, one point and an
// exponent (E, e, D or d, capped at 9999); or "&" and a 16-bit whole number in base 16 (H),
// 8 (O, Q or none) or 2 (B). Reading stops at the first character that does not fit. A text
// without digits gives 0. Never raises an error: a value too large for a variable is refused
// only when it is stored.
Extended parseNumber(std::string_view codes);

}  // namespace console
