#include "support/game_script.h"

#include <stdexcept>

#include "console/random.h"

namespace support {

namespace {

struct Bounds {
  int first;
  int second;
};

// The operand bounds of each menu operation.
Bounds boundsOf(int operation) {
  switch (operation) {
    case kAddition:
    case kSubtraction:
      return {1000, 1000};
    case kMultiplication:
      return {100, 10};
    case kDivision:
      return {1000, 10};
  }
  throw std::invalid_argument("no such operation: " + std::to_string(operation));
}

// The two draws of a question, from a copy of the sequence so that it stays
// where it is. The products are not negative: truncating them floors them.
Operands drawOperands(console::RandomSequence sequence, Bounds bounds) {
  const int first = 1 + static_cast<int>(bounds.first * sequence.next());
  const int second = 1 + static_cast<int>(bounds.second * sequence.next());
  return {first, second};
}

}  // namespace

std::uint64_t keyWaitDraws(Micros waited) {
  return waited == 0us ? 1 : static_cast<std::uint64_t>(waited.count()) + 2;
}

Operands operandsAfter(std::uint64_t thrown, int operation) {
  console::RandomSequence sequence;
  sequence.skip(thrown);
  return drawOperands(sequence, boundsOf(operation));
}

Micros keyWaitGiving(int operation, const std::function<bool(Operands)>& fits,
                     std::uint64_t maxDraws) {
  const Bounds bounds = boundsOf(operation);
  console::RandomSequence sequence;
  sequence.next();
  if (fits(drawOperands(sequence, bounds))) return 0us;
  sequence.next();  // no wait throws exactly 2 values away
  for (std::uint64_t thrown = 3; thrown <= maxDraws; ++thrown) {
    sequence.next();
    if (fits(drawOperands(sequence, bounds))) return Micros(thrown - 2);
  }
  throw std::runtime_error("no key wait gives the operands asked for");
}

void chooseAndStart(SimulatedMachine& machine, int operation, int level, Micros waited) {
  machine.type(0us, std::to_string(operation) + "\r" + std::to_string(level) + "\r");
  machine.type(waited, " ");
}

std::vector<int> warningDivisors(const SimulatedMachine& machine) {
  std::vector<int> divisors;
  for (const ToneSegment& tone : machine.tones.tones()) divisors.push_back(tone.divisor);
  return divisors;
}

std::string answer(std::string_view digits) {
  return std::string(digits) + "\r";
}

}  // namespace support
