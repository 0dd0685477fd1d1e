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

// The arithmetic fault that has happened and has not been reported yet. Faults are noted
// when they happen and reported by the next check, which follows the store or comparison of
// the faulty value, so that it never reaches the screen. The console owns one for the run.
class PendingError {
 public:
  // Notes fault `code`; a later fault does not overwrite one already noted.
  void note(std::uint8_t code) {
    if (code_ == 0) code_ = code;
  }
  // The fault noted, 0 for none.
  std::uint8_t code() const { return code_; }
  // Forgets the fault noted, if any, and returns it (0 for none).
  std::uint8_t take();
  // Raises the noted fault, if any, as a run error at `where`; it is then no longer pending.
  void check(const Where& where);

 private:
  std::uint8_t code_ = 0;
};

}  // namespace console
