// Run errors: the one way a console operation that cannot do its work ends the run.
#pragma once

#include <cstdint>
#include <source_location>

namespace console {

// Where the game called the operation that failed. Every public console operation that can
// fail takes one as its last parameter, defaulted to the caller's location.
using Where = std::source_location;

// Run error codes used by this console.
enum RunErrorCode : std::uint8_t {
  kIllegalFunctionCall = 5,  // argument out of range, music string fault, invalid real operation
  kOverflow = 6,             // real or whole number too large; unprintable number
  kOutOfMemory = 7,          // no storage left (text store, tone queue)
  kDivisionByZero = 11,
  kTextStoreFull = 14,  // 30,719 non-empty texts already alive
  kTextTooLong = 15,    // a text would pass 32,750 characters
  kCallStackFull = 201,
  kTextStoreDamaged = 242,  // internal fault: shown without a position
};

// The number that stands for a call site in the error message: stable for a given build and
// different for every call site of the game. Never 0 (0 means "no position").
std::uint32_t positionOf(const Where& where);

// Thrown to unwind from a failing operation to the one reporting point of the run, which shows
// the message, hands the terminal back and ends the program.
struct RunError {
  std::uint8_t code;
  std::uint32_t position;  // 0 for internal faults (codes 241 and up)
};

// Raises run error `code` for the game's call at `where`. Never returns.
[[noreturn]] void raiseRunError(std::uint8_t code, const Where& where);

// Arithmetic faults are noted when they happen and reported by the next checkPendingError.
// A later fault does not overwrite one already noted.
void notePendingError(std::uint8_t code);
std::uint8_t pendingError();
void clearPendingError();

// Raises the noted arithmetic fault, if any, as a run error at `where`.
void checkPendingError(const Where& where = Where::current());

}  // namespace console
