#include "console/random.h"

namespace console {

namespace {

constexpr std::uint32_t kMultiplier = 134775813u;
constexpr std::uint32_t kIncrement = 1u;

}  // namespace

Extended RandomSequence::next() {
  state_ = state_ * kMultiplier + kIncrement;
  return Extended{state_ >> 1} * Extended{0x1p-31};
}

// n steps of x -> a*x + c are one step of x -> A*x + C. Composing the step with itself gives
// the steps of 1, 2, 4, ... draws; the bits of `draws` pick which of them to apply.
void RandomSequence::skip(std::uint64_t draws) {
  std::uint32_t stepMultiplier = kMultiplier;
  std::uint32_t stepIncrement = kIncrement;
  std::uint32_t totalMultiplier = 1u;
  std::uint32_t totalIncrement = 0u;
  for (; draws != 0; draws >>= 1) {
    if (draws & 1) {
      totalMultiplier *= stepMultiplier;
      totalIncrement = totalIncrement * stepMultiplier + stepIncrement;
    }
    stepIncrement = (stepMultiplier + 1u) * stepIncrement;
    stepMultiplier *= stepMultiplier;
  }
  state_ = state_ * totalMultiplier + totalIncrement;
}

}  // namespace console
