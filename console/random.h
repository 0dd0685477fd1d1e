// The random sequence: a 32-bit linear congruential generator whose upper 31 bits make the
// fraction. It starts from the same state in every run and is never reseeded by the game.
#pragma once

#include <cstdint>

#include "console/real.h"

namespace console {

class RandomSequence {
 public:
  // All 32 bits set: the state of every run's start.
  static constexpr std::uint32_t kStartState = 4294967295u;

  explicit RandomSequence(std::uint32_t state = kStartState) : state_(state) {}

  std::uint32_t state() const { return state_; }
  void setState(std::uint32_t state) { state_ = state; }
  // Back to the start state.
  void reset() { state_ = kStartState; }

  // Advances the state once (state * 134775813 + 1 mod 2^32) and returns its upper 31 bits as
  // a fraction, 0 to 1 - 2^-31, exact. One multiply-add: no allocation, no waiting.
  Extended next();

  // Advances the state as `draws` calls of next() would, in O(log draws) steps.
  void skip(std::uint64_t draws);

 private:
  std::uint32_t state_;
};

}  // namespace console
