// How the game stores a computed value: rounded to single precision, with any arithmetic
// fault noted while computing it reported right there, so a faulty value never reaches the
// screen.
#pragma once

#include "console/console.h"

namespace quiz {

inline console::Real storeChecked(console::Console& console, console::Extended value,
                                  const console::Where& where = console::Where::current()) {
  const console::Real stored = console.storeReal(value, where);
  console.checkPendingError(where);
  return stored;
}

}  // namespace quiz
