/*
 * Checks Extended80, a float format with a 64-bit significand, by the exact bits it gives: first
 * for chosen results at the format's edges, then for comparisons and for narrowing to float and
 * double. The last test feeds a fixed pseudo-random sequence of operands through the same
 * operations and folds the results into one digest. That digest depends on the order of draws and
 * folds as well as on the arithmetic, so reordering either changes the expected number.
 */
#include "console/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "support/exact_extended.h"

namespace console {
namespace {

using namespace support::literals;
using X = Extended80;

// 2^-16445, the unit that subnormal significands count in: 2^-16400 x 1.5 x 2^-40 is 48 of them.
constexpr X kSmallestSubnormal = X::fromBits(0, 1);
constexpr X kLargest = X::fromBits(0x7FFE, ~std::uint64_t{0});
constexpr X kQuietNaN = X::fromBits(0x7FFF, 0xC000'0000'0000'0001);

// Compares the stored fields and not the values, because == holds between +0 and -0 and fails for
// a NaN against itself.
void expectBits(X value, std::uint16_t signAndExponent, std::uint64_t significand) {
  EXPECT_EQ(value.signAndExponent(), signAndExponent) << value;
  EXPECT_EQ(value.significand(), significand) << value;
}

// Cases where machines that round or treat the edges differently part ways.
TEST(ExtendedTest, ResultsAtTheEdgesOfTheFormat) {
  struct Case {
    const char* what;
    X value;
    std::uint16_t signAndExponent;
    std::uint64_t significand;
  } const cases[] = {
      {"1/3 rounds up in its 64th bit", X{1} / X{3}, 0x3FFD, 0xAAAA'AAAA'AAAA'AAAB},
      {"2^63 + 1/2 is a tie: to even", 0x1p63_x + 0.5_x, 0x403E, 0x8000'0000'0000'0000},
      {"2^64 - 1/2 is a tie: up to even", X{~std::uint64_t{0}} + 0.5_x, 0x403F,
       0x8000'0000'0000'0000},
      {"half the smallest subnormal is a tie: to zero", kSmallestSubnormal / X{2}, 0, 0},
      {"three halves of it: to two", kSmallestSubnormal * X{3} / X{2}, 0, 2},
      {"a subnormal product, exact", 0x1p-16400_x * 0x1.8p-40_x, 0, 48},
      {"a subnormal product, a tie: to even", 0x1p-16444_x * 1.75_x, 0, 4},
      {"the largest value doubled: infinity", kLargest * X{2}, 0x7FFF, 0x8000'0000'0000'0000},
      {"x - x is +0", 0.1_x - 0.1_x, 0, 0},
      {"-0 - 0 is -0", -X{} - X{}, 0x8000, 0},
      {"0 / 0: the default NaN", X{} / X{}, 0xFFFF, 0xC000'0000'0000'0000},
      {"infinity - infinity: the default NaN", X::infinity() - X::infinity(), 0xFFFF,
       0xC000'0000'0000'0000},
      {"0 x infinity: the default NaN", X{} * X::infinity(), 0xFFFF, 0xC000'0000'0000'0000},
      {"a NaN operand comes back, not negated", X{1} - kQuietNaN, 0x7FFF, 0xC000'0000'0000'0001},
      {"of two NaNs alike, the positive one", -kQuietNaN * kQuietNaN, 0x7FFF,
       0xC000'0000'0000'0001},
      {"a signalling NaN is made quiet", X::fromBits(0xFFFF, 0x8000'0000'0000'0005) + X{1}, 0xFFFF,
       0xC000'0000'0000'0005},
      {"the smallest float subnormal, exactly", X{std::bit_cast<float>(1u)}, 0x3F6A,
       0x8000'0000'0000'0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectBits(c.value, c.signAndExponent, c.significand);
  }
}

TEST(ExtendedTest, ComparisonsAreExactAndNaNIsUnordered) {
  EXPECT_EQ(X{}, -X{});
  EXPECT_LT(kSmallestSubnormal, X::fromBits(1, X::kIntegerBit));
  EXPECT_LT(-X::infinity(), -kLargest);
  // The two sides differ only in the 64th significant bit; rounded to double, both would be 2^64
  // and compare equal.
  EXPECT_LT(X{~std::uint64_t{0}} - X{1}, X{~std::uint64_t{0}});
  EXPECT_FALSE(kQuietNaN == kQuietNaN);
  EXPECT_TRUE(kQuietNaN != kQuietNaN);
  EXPECT_FALSE(kQuietNaN < X{1} || kQuietNaN >= X{1});
}

TEST(ExtendedTest, RoundingToFloatAndDouble) {
  EXPECT_EQ(static_cast<float>(1 + 0x1p-24_x), 1.0f) << "a tie, to even";
  // The 2^-63 lifts the value just above the tie. Going through double would drop it and then
  // round the tie down to 1, so the conversion has to round once, straight to float.
  EXPECT_EQ(static_cast<float>(1 + 0x1p-24_x + 0x1p-63_x), 1 + 0x1p-23f);
  EXPECT_EQ(static_cast<float>(0x1.8p-149_x), 0x1p-148f) << "a subnormal tie, to even";
  // Halfway between the largest float, 2^128 - 2^104, and 2^128: the tie goes to even, which here
  // is infinity.
  EXPECT_EQ(static_cast<float>(0x1p128_x - 0x1p103_x), std::bit_cast<float>(0x7F80'0000u));
  EXPECT_EQ(static_cast<double>(1 + 0x1p-53_x + 0x1p-60_x), 1 + 0x1p-52);
  // The sign and the quiet bit survive; the payload's lowest bit has no place in a float.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(-kQuietNaN)), 0xFFC0'0000u);
}

// The bits of many operations on operands from every corner of the format, folded into one
// number: the number the x86-64's own long double gives for the same operations. Any machine
// that computes one bit differently changes it.
TEST(ExtendedTest, TheSameBitsOnEveryMachine) {
  std::uint64_t state = 88172645463325252u;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // Takes two draws: r gives the kind (low four bits), the sign (bit 8) and the exponent or shift
  // (higher bits), the second draw the significand.
  const auto operand = [&] {
    const std::uint64_t r = next();
    const std::uint16_t sign = (r >> 8) & 1 ? X::kSignBit : 0;
    std::uint64_t significand = next() | X::kIntegerBit;
    switch (r % 16) {
      case 0:  // subnormal
        // A shift of 1 to 63 clears the integer bit yet leaves at least 1, so the result is
        // subnormal and not zero.
        return X::fromBits(sign, significand >> (1 + (r >> 16) % 63));
      case 1:  // infinity or NaN
        return X::fromBits(sign | X::kExponentField,
                           X::kIntegerBit | ((r >> 20) % 2 != 0 ? 0 : X::kQuietBit | (r >> 30)));
      case 2:  // the smallest exponents
        return X::fromBits(sign | static_cast<std::uint16_t>(1 + (r >> 16) % 80), significand);
      case 3:  // the largest
        return X::fromBits(sign | static_cast<std::uint16_t>(32766 - (r >> 16) % 80), significand);
      case 4:  // few significant bits: ties
        significand &= ~std::uint64_t{0} << ((r >> 24) % 64);
        [[fallthrough]];
      default:
        // Remainders 4 to 7 spread over all normal exponents; 8 to 15 stay within 2^-80 to 2^79,
        // where significands often overlap in a sum.
        return X::fromBits(
            sign | static_cast<std::uint16_t>((r % 16 < 8) ? 1 + (r >> 16) % 32766
                                                           : 16383 - 80 + (r >> 16) % 160),
            significand);
    }
  };
  std::uint64_t digest = 1469598103934665603u;
  const auto fold = [&](std::uint64_t bits) { digest = (digest ^ bits) * 1099511628211u; };
  const auto foldValue = [&](X x) {
    fold(x.significand());
    fold(x.signAndExponent());
  };
  for (int i = 0; i < 200'000; ++i) {
    // Declarators are initialised left to right, so a gets the earlier draws on every compiler.
    const X a = operand(), b = operand();
    foldValue(a + b);
    foldValue(a - b);
    foldValue(a * b);
    foldValue(a / b);
    foldValue(roundToIntegral(a, Rounding::down));
    foldValue(roundToIntegral(a, Rounding::nearestEven));
    fold(std::bit_cast<std::uint32_t>(static_cast<float>(a)));
    fold(std::bit_cast<std::uint64_t>(static_cast<double>(b)));
    // Gives 1, 2 or 4 for less, equal or greater, and 0 when a NaN makes the pair unordered.
    fold((a < b ? 1u : 0u) | (a == b ? 2u : 0u) | (a > b ? 4u : 0u));
  }
  EXPECT_EQ(digest, 0x797B'B898'E239'E6DDu);
}

}  // namespace
}  // namespace console
