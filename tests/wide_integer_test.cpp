#include "console/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace console {
namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The products and quotients in 32-bit halves are what a machine without a 128-bit integer
// computes with; where there is one, they must agree with it.
TEST(WideIntegerTest, HalvesAgreeWithTheNativeProductAndQuotient) {
#ifndef __SIZEOF_INT128__
  GTEST_SKIP() << "no 128-bit integer to compare with: the halves are the only way here";
#else
  std::mt19937_64 random(7);
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t a = i == 0 ? kAllOnes : random() >> (random() % 64);
    const std::uint64_t b = i == 0 ? kAllOnes : random() >> (random() % 64);
    ASSERT_EQ(multiplyInHalves(a, b), multiply(a, b)) << a << " x " << b;
    if (b == 0) continue;
    const Wide dividend{a % b, random()};  // the quotient fits in 64 bits
    std::uint64_t remainder = 0, nativeRemainder = 0;
    ASSERT_EQ(divideBitByBit(dividend, b, remainder), divide(dividend, b, nativeRemainder))
        << dividend.high << ":" << dividend.low << " / " << b;
    ASSERT_EQ(remainder, nativeRemainder);
  }
#endif
}

TEST(WideIntegerTest, QuotientAndRemainderRebuildTheDividend) {
  struct Case {
    Wide dividend;
    std::uint64_t divisor;
  } const cases[] = {
      {{kAllOnes - 1, kAllOnes}, kAllOnes},  // the largest quotient
      {{0, 0}, 1},
      {{0x7FFF'FFFF'FFFF'FFFF, 0}, std::uint64_t{1} << 63},
      {{0x8000'0000'0000'0000, 1}, 0x8000'0000'0000'0001},  // the top bit set while shifting
  };
  for (const auto& c : cases) {
    std::uint64_t remainder = 0;
    const std::uint64_t quotient = divideBitByBit(c.dividend, c.divisor, remainder);
    EXPECT_LT(remainder, c.divisor);
    EXPECT_EQ(multiplyInHalves(quotient, c.divisor) + Wide{remainder}, c.dividend);
  }
}

}  // namespace
}  // namespace console
