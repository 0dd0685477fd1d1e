// Exact scaling of a count by a ratio of two whole numbers, rounded down or up: the one way the
// program turns clock ticks into microseconds, tone ticks into samples or nanoseconds, and
// back. Whole multiples of the denominator are scaled first, so no product overflows as long as
// the result itself fits.
#pragma once

#include <cstdint>
#include <limits>

namespace console {

class ExactRatio {
 public:
  // `numerator` / `denominator`; (numerator + 1) * denominator must fit in 64 bits, which the
  // remainder's scaling needs (exactForAllCounts()).
  constexpr ExactRatio(std::uint64_t numerator, std::uint64_t denominator)
      : numerator_(numerator), denominator_(denominator) {}

  // floor(n * numerator / denominator).
  constexpr std::uint64_t scaleDown(std::uint64_t n) const {
    return (n / denominator_) * numerator_ + (n % denominator_) * numerator_ / denominator_;
  }
  // ceil(n * numerator / denominator).
  constexpr std::uint64_t scaleUp(std::uint64_t n) const {
    return (n / denominator_) * numerator_ +
           ((n % denominator_) * numerator_ + denominator_ - 1) / denominator_;
  }
  // The ratio the other way round: scaleUp of the inverse gives the least n whose scaleDown
  // reaches a given value.
  constexpr ExactRatio inverse() const { return {denominator_, numerator_}; }

  // Whether the scaling of any remainder fits in 64 bits.
  constexpr bool exactForAllCounts() const {
    return numerator_ != 0 && denominator_ != 0 &&
           numerator_ <= (std::numeric_limits<std::uint64_t>::max() - denominator_) / denominator_;
  }

 private:
  std::uint64_t numerator_;
  std::uint64_t denominator_;
};

}  // namespace console
