// Scripting a game on the simulated machine: the choices, the key wait, and the waits that
// make the first question draw chosen operands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/simulated_machine.h"

namespace support {

// The operations as the menu numbers them.
enum MenuOperation { kAddition = 1, kSubtraction = 2, kMultiplication = 3, kDivision = 4 };

// The random values the key wait throws away when its key comes `waited` after the wait
// began: 1 for a key typed ahead; otherwise 1 for the pass before the sleep, one per
// microsecond slept, and 1 for the pass that finds the key.
std::uint64_t keyWaitDraws(Micros waited);

// The operands as drawn, before any ordering or rebuilding of the question.
struct Operands {
  int first;
  int second;
};

// What the first question of `operation` draws after the key wait threw `thrown` values away.
Operands operandsAfter(std::uint64_t thrown, int operation);

// The shortest key wait after which the first question of `operation` draws operands that
// satisfy `fits`. Throws std::runtime_error when none comes within `maxDraws` draws.
Micros keyWaitGiving(int operation, const std::function<bool(Operands)>& fits,
                     std::uint64_t maxDraws = 100'000'000);

// Types the operation and level replies at time 0 and the key that ends the key wait at
// `waited`; the first question starts then.
void chooseAndStart(SimulatedMachine& machine, int operation, int level, Micros waited = 0us);

// The divisors the warning tones sounded, in order (the silence between them left out).
std::vector<int> warningDivisors(const SimulatedMachine& machine);
// The first warning of a run sounds an octave above every later one.
inline constexpr int kFirstWarning = 9039, kLaterWarning = 18078;

// One ordinary key per character, then Enter.
std::string answer(std::string_view digits);

}  // namespace support
