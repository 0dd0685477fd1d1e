#include "console/parse_number.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/power_of_ten.h"
#include "console/real.h"
#include "console/run_error.h"
#include "support/exact_extended.h"
#include "support/exact_number.h"

namespace console {
namespace {

using namespace std::string_literals;
using namespace support::literals;

const Extended kLargeValue = 0x1p127_x;

// The extended value nearest to 10^n, from exact arithmetic.
Extended nearestPowerOfTen(const support::BigUnsigned& exactPower) {
  const support::RoundedBinary rounded = support::roundTo64Bits(exactPower);
  return Extended::fromParts(rounded.significand, rounded.exponent);
}

// The correctly rounded value of a decimal text.
Extended correctlyRounded(const std::string& text) {
  return support::nearestExtended(text);
}

Extended relativeError(Extended value, Extended reference) {
  return abs(value - reference) / abs(reference);
}

// Reading a number notes no arithmetic fault: it has no pending error to note one in.
class ParseNumberTest : public ::testing::Test {};

TEST_F(ParseNumberTest, PowerOfTenConstantsAreTheNearestExtendedValues) {
  support::BigUnsigned power = support::BigUnsigned::powerOf(10, 8);
  for (std::size_t j = 0; j < kBinaryPowersOfTen.size(); ++j) {
    SCOPED_TRACE(testing::Message() << "10^" << (8 << j));
    EXPECT_EQ(kBinaryPowersOfTen[j], nearestPowerOfTen(power));
    power = support::BigUnsigned::powerOf(10, 8 << (j + 1));
  }
}

TEST_F(ParseNumberTest, PowersOfTenAreExactUpTo27AndCloseBeyond) {
  support::BigUnsigned exact(1);
  for (int n = 0; n <= 4932; ++n, exact.multiplyBy(10)) {
    const Extended nearest = nearestPowerOfTen(exact);
    if (n <= 27) {
      ASSERT_EQ(powerOfTen(n), nearest) << "10^" << n << " is exact in 64 bits";
    } else {
      // At most a dozen rounded products, each within half a unit of the last of 64 bits.
      ASSERT_LT(relativeError(powerOfTen(n), nearest), 0x1p-58_x) << "10^" << n;
    }
  }
  EXPECT_TRUE(powerOfTen(4933).isInfinite());
}

// Every case here is a whole number of at most 18 digits times an exact power of ten, which
// the reader forms with one rounding: the correctly rounded value of the literal.
TEST_F(ParseNumberTest, DecimalForms) {
  struct Case {
    std::string text;
    Extended value;
  } const cases[] = {
      // Blanks, tabs and line feeds lead; a carriage return is no blank.
      {"", 0},
      {"  42", 42},
      {"\t\n 7", 7},
      {"\r7", 0},
      // Signs, digits and the point.
      {"007", 7},
      {"+5", 5},
      {"-3.5e2", -350},
      {".5", 0.5_x},
      {"-.5", -0.5_x},
      {"1.2.3", 1.2_x},
      {"00.05", 0.05_x},
      {"00000.000012", 0.000012_x},
      {"1.50", 1.5_x},
      // The first character that does not fit ends the number.
      {"12abc", 12},
      {"1 2", 1},
      {"1,5", 1},
      {"1e 5", 1},
      {"1e-2x", 0.01_x},
      {"1.5e+2.5", 150},
      // Exponents.
      {"1E", 1},
      {"1e+", 1},
      {"1D3", 1000},
      {"5d-1", 0.5_x},
      {"2E+27", 2e27_x},
      {"7e-27", 7e-27_x},
      // Only the first 18 significant digits count, without rounding of the rest.
      {"1234567890123456789012345", 123456789012345678e7_x},
      {"19999999999999999999", 199999999999999999e2_x},
      {"0.1234567890123456789", 0.123456789012345678_x},
      {"0000000000000000000001234567890123456789", 123456789012345678e1_x},
      {"123456789012345678.9e-10", 123456789012345678e-10_x},
      // No mantissa digit: zero.
      {"abc", 0},
      {".", 0},
      {"E5", 0},
      {".e3", 0},
      {"+", 0},
      {"0.000", 0},
      {"0e5000", 0},
      {"&", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
    EXPECT_EQ(parseNumber(c.text), c.value);
  }
}

TEST_F(ParseNumberTest, LeadingMinusWithoutDigitsGivesNegativeZero) {
  for (const std::string text : {"-", "-abc", "--5", "- 5", "-0", "-0.0e7", "-&H10"}) {
    SCOPED_TRACE(text);
    const Extended value = parseNumber(text);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(value.signBit());
  }
  EXPECT_FALSE(parseNumber("+0").signBit());
}

TEST_F(ParseNumberTest, ExponentIsCappedAt9999) {
  // The capped exponent shows when leading zeros after the point pull the value back down.
  const std::string zeros(9990, '0');
  EXPECT_EQ(parseNumber("." + zeros + "1E10005"), 1e8_x);
  EXPECT_EQ(parseNumber("." + zeros + "1E9999"), 1e8_x);
  EXPECT_EQ(parseNumber("1" + zeros + "E-10005"), 1e-9_x);
  EXPECT_EQ(parseNumber("1E10000"), kLargeValue);
  EXPECT_EQ(parseNumber("1E-99999999999999999999"), 0);
}

TEST_F(ParseNumberTest, ValuesPastTheExtendedRange) {
  struct Case {
    std::string text;
    Extended value;
  } const cases[] = {
      {"1E5000", kLargeValue}, {"-1E5000", -kLargeValue},
      {"1E4932", kLargeValue}, {"123e4930", kLargeValue},
      {"1E-5000", 0},          {"1E-4934", 0},
      {"0.01E-4932", 0},       {"-1E-5000", -0.0_x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Extended value = parseNumber(c.text);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(value.signBit(), c.value.signBit());
  }
}

// Near the ends of the range the powers are rounded, and so is the result; it stays close to
// the exact value. Below 10^-4932 the power itself cannot be formed, and the reader still
// gives the tiny value, not 0.
TEST_F(ParseNumberTest, ValuesNearTheEndsOfTheExtendedRange) {
  struct Case {
    std::string text;
    Extended tolerance;
  } const cases[] = {
      {"1E4931", 0x1p-58_x},
      {"9.99999999999999999E4931", 0x1p-58_x},
      {"12e4930", 0x1p-58_x},
      {"1E-4931", 0x1p-58_x},
      {"3.3621031431120935e-4932", 0x1p-58_x},  // the smallest normal value, via 10^-4948
      {"1E-4932", 0x1p-56_x},                   // subnormal: fewer bits
      {"1E-4933", 0x1p-52_x},
      {".1E-4932", 0x1p-52_x},
      {"123E-4935", 0x1p-52_x},
      {"999999999999999999E-4950", 0x1p-52_x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Extended value = parseNumber(c.text);
    EXPECT_LE(relativeError(value, correctlyRounded(c.text)), c.tolerance);
  }
  // Digits past the eighteenth are dropped before the (rounded) power applies.
  EXPECT_LE(relativeError(parseNumber("0.000000000000000000001234567890123456789"),
                          correctlyRounded("123456789012345678e-38")),
            0x1p-62_x);
}

TEST_F(ParseNumberTest, RandomDecimalsAgreeWithCorrectRounding) {
  std::mt19937_64 generator(20240611);
  std::uniform_int_distribution<int> digitCount(1, 18);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> smallExponent(-27, 27);
  std::uniform_int_distribution<int> largeExponent(-4900, 4900);
  for (int i = 0; i < 20000; ++i) {
    std::string mantissa(1, static_cast<char>('1' + digit(generator) % 9));
    for (int count = digitCount(generator); count > 1; --count) {
      mantissa += static_cast<char>('0' + digit(generator));
    }
    const bool exact = i % 2 == 0;
    const int exponent = exact ? smallExponent(generator) : largeExponent(generator);
    const std::string text = mantissa + "E" + std::to_string(exponent);
    SCOPED_TRACE(text);
    const Extended value = parseNumber(text);
    if (exact) {
      ASSERT_EQ(value, correctlyRounded(text));
    } else {
      ASSERT_LE(relativeError(value, correctlyRounded(text)), 0x1p-58_x);
    }
  }
}

TEST_F(ParseNumberTest, AmpersandForms) {
  struct Case {
    std::string text;
    Extended value;
  } const cases[] = {
      // Bases, in either case; no letter means base 8 from the first character on.
      {"&HFF", 255},
      {"&hff", 255},
      {"&HfF", 255},
      {"&O777", 511},
      {"&o17", 15},
      {"&Q17", 15},
      {"&q17", 15},
      {"&B101", 5},
      {"&b101", 5},
      {"&17", 15},
      {"&18", 1},
      {" &HA", 10},
      // Sixteen bits, read as signed.
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H0000FFFF", -1},
      {"&O177777", -1},
      {"&B1111111111111111", -1},
      // Past 16 bits at any step: 0.
      {"&H10000", 0},
      {"&HFFFFF", 0},
      {"&O200000", 0},
      {"&B11111111111111111", 0},
      // No digit: 0. Digits end at the first character that is none in the base.
      {"&", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&H a", 0},
      {"&8", 0},
      {"&9", 0},
      {"&B2", 0},
      {"&Hff.5", 255},
      {"&H1E5", 485},
      {"&O78", 7},
      {"&B1012", 5},
      {"&HZ", 0},
      // No sign inside the form.
      {"&-5", 0},
      {"&+5", 0},
      {"&H-5", 0},
      {"+&H10", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseNumber(c.text), c.value);
  }
}

TEST_F(ParseNumberTest, EightBitCodesAreNotDigits) {
  for (const std::string& text : {"\xb2"s, "\xb9"s, "1\xb2"s, "&H\xc1"s, "\0\x35"s}) {
    EXPECT_EQ(parseNumber(text), text[0] == '1' ? 1 : 0);
  }
}

TEST_F(ParseNumberTest, TooLargeForAVariableIsRefusedOnlyByTheStore) {
  const std::string nines(51, '9');
  const Extended value = parseNumber(nines);
  EXPECT_LE(relativeError(value, 1e51_x), 0x1p-58_x);
  PendingError pending;
  try {
    storeReal(value, pending);
    ADD_FAILURE() << "the store took 1E+51";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code, kOverflow);
    EXPECT_NE(error.position, 0u);
  }
}

}  // namespace
}  // namespace console
