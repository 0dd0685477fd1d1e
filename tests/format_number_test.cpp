#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/parse_number.h"
#include "console/real.h"
#include "console/text_screen.h"
#include "support/exact_number.h"

namespace console {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();

struct Case {
  Real value;
  const char* text;
};

void expectTexts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << std::hexfloat << c.value;
  }
}

TEST(FormatNumberTest, PrintedForms) {
  expectTexts({
      {0, " 0 "},
      {5, " 5 "},
      {30, " 30 "},
      {300, " 300 "},
      {1000, " 1000 "},
      {3330, " 3330 "},
      {123456, " 123456 "},
      {1000000, " 1000000 "},
      {9999999, " 9999999 "},
      {10000000, " 1E+7 "},
      {12345678, " 1.234568E+7 "},
      {-5, "-5 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {2.5f, " 2.5 "},
      {123.456f, " 123.456 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {0.00001f, " .00001 "},
      {0.0000001f, " .0000001 "},
      {0.00000001f, " 1E-8 "},
      {0.00001234f, " 1.234E-5 "},
      {0.01234567f, " 1.234567E-2 "},
      {1e20f, " 1E+20 "},
  });
}

TEST(FormatNumberTest, BetweenFixedAndScientificForms) {
  expectTexts({
      {1234560, " 1234560 "},  // 7 places, a zero added
      {12345680, " 1.234568E+7 "},
      {1234567, " 1234567 "},
      {1.234567f, " 1.234567 "},  // 7 digits, 6 after the point
      {0.1234567f, " .1234567 "},
      {0.0123456f, " .0123456 "},  // 7 places after the point
      {0.0012345f, " .0012345 "},  // 0.00123449997...: 1234500 after rounding
      {0.00012345f, " 1.2345E-4 "},
      {123456.7f, " 123456.7 "},
      {1e-6f, " .000001 "},
      {1.5e-7f, " 1.5E-7 "},
      {100, " 100 "},
      {1e9f, " 1E+9 "},
      {-1e20f, "-1E+20 "},
      {-1e-8f, "-1E-8 "},
      {-0.0123456f, "-.0123456 "},
  });
}

TEST(FormatNumberTest, RoundingToSevenDigits) {
  expectTexts({
      {12345675, " 1.234568E+7 "},  // exactly half: away from zero
      {-12345675, "-1.234568E+7 "},
      {12345665, " 1.234567E+7 "},  // exactly half again: no tie to even
      {1234567.5f, " 1234568 "},
      {1234566.5f, " 1234567 "},
      {12345674, " 1.234567E+7 "},
      {std::nextafter(0.1f, 0.0f), " 9.999999E-2 "},  // 0.0999999940..., the eighth digit is 4
      // A carry out of the first digit: the next power of ten.
      {9999999.5f, " 1E+7 "},  // the float is 10^7 already
      {1e-4f, " .0001 "},      // 0.0000999999974...
      {0.01f, " .01 "},        // 0.00999999977...
      {1e15f, " 1E+15 "},      // 999999986991104
      {-0.01f, "-.01 "},
  });
}

TEST(FormatNumberTest, LimitsOfTheFloatFormat) {
  expectTexts({
      {FLT_MAX, " 3.402823E+38 "},
      {-FLT_MAX, "-3.402823E+38 "},
      {FLT_MIN, " 1.175494E-38 "},
      {FLT_MIN - kSmallestSubnormal, " 1.175494E-38 "},  // largest subnormal
      {kSmallestSubnormal, " 1.401298E-45 "},
      {-kSmallestSubnormal, "-1.401298E-45 "},
      {2 * kSmallestSubnormal, " 2.802597E-45 "},
      {16777216, " 1.677722E+7 "},
      {-0.0f, " 0 "},
  });
}

TEST(FormatNumberTest, NoTextForInfinityOrNaN) {
  EXPECT_EQ(formatNumber(kInfinity), "");
  EXPECT_EQ(formatNumber(-kInfinity), "");
  EXPECT_EQ(formatNumber(std::numeric_limits<float>::quiet_NaN()), "");
}

// What the printed form should be, from the exact decimal expansion of the float. The printer
// scales to 18 digits in the extended format before it rounds to 7, so this does the same: it
// rounds the exact digits to 18 (ties to even, as the extended format rounds), then to 7 on the
// eighth digit. The two roundings differ from one only where digits 8 to 18 are 49999999999 and
// the rest rounds up; a scan of every float found none where that happens, but the model keeps
// the printer's order so that it stays right for any such value.
class ExactPrinter {
 public:
  static std::string textOf(float value) {
    if (value == 0) return " 0 ";
    support::ExactDecimal exact = support::exactDecimalOf(value);
    roundDigits(exact, 18, true);
    roundDigits(exact, 7, false);
    return (std::signbit(value) ? "-" : " ") + layOut(exact.digits, exact.exponent) + " ";
  }

 private:
  // Keeps `count` digits: the next digit decides, five or more rounding up, unless
  // `tiesToEven` and the rest is exactly half.
  static void roundDigits(support::ExactDecimal& decimal, std::size_t count, bool tiesToEven) {
    std::string& digits = decimal.digits;
    if (digits.size() <= count) return;
    const char next = digits[count];
    const bool restIsZero = digits.find_first_not_of('0', count + 1) == std::string::npos;
    bool up = next >= '5';
    if (tiesToEven && next == '5' && restIsZero) up = (digits[count - 1] - '0') % 2 == 1;
    digits.resize(count);
    if (up) {
      std::size_t i = count;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++decimal.exponent;
      } else {
        ++digits[i - 1];
      }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
  }

  // The value is 0.digits x 10^exponent; written as d.ddd x 10^(exponent - 1) when the fixed
  // form would need more than 7 digit places.
  static std::string layOut(const std::string& digits, int exponent) {
    const int count = static_cast<int>(digits.size());
    const int places = std::max(count, exponent) - std::min(exponent, 0);
    if (places <= 7 && exponent >= count) return digits + std::string(exponent - count, '0');
    if (places <= 7 && exponent > 0)
      return digits.substr(0, exponent) + "." + digits.substr(exponent);
    if (places <= 7) return "." + std::string(-exponent, '0') + digits;
    const int scientific = exponent - 1;
    std::string text = digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    return text + (scientific > 0 ? "E+" : "E-") + std::to_string(std::abs(scientific));
  }
};

TEST(FormatNumberTest, TheOracleAgreesWithTheListedForms) {
  for (const float value : {12345678.0f, 0.01234567f, 0.0000001f, 0.00000001f, 1e20f, -0.5f, 1e-4f,
                            12345675.0f, 1234560.0f, kSmallestSubnormal}) {
    EXPECT_EQ(ExactPrinter::textOf(value), formatNumber(value)) << value;
  }
}

float floatOfBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

TEST(FormatNumberTest, RandomFloatsAgreeWithExactRounding) {
  std::mt19937 generator(7);
  int checked = 0;
  while (checked < 100000) {
    const float value = floatOfBits(static_cast<std::uint32_t>(generator()));
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(formatNumber(value), ExactPrinter::textOf(value)) << std::hexfloat << value;
    ++checked;
  }
}

// The floats on both sides of the points where the seventh digit changes, and of the powers
// of ten, where the rounding decision and the exponent are hardest to get right.
TEST(FormatNumberTest, FloatsNearRoundingBoundariesAgreeWithExactRounding) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> digits(1000000, 9999999);
  std::uniform_int_distribution<int> exponent(-52, 31);
  std::vector<std::string> boundaries;
  for (int i = 0; i < 20000; ++i) {
    boundaries.push_back(std::to_string(digits(generator)) + "5E" +
                         std::to_string(exponent(generator)));
  }
  for (int power = -45; power <= 38; ++power) boundaries.push_back("1E" + std::to_string(power));
  for (const std::string& boundary : boundaries) {
    const float nearest = std::strtof(boundary.c_str(), nullptr);
    for (float value :
         {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, kInfinity)}) {
      if (value == 0 || !std::isfinite(value)) continue;
      ASSERT_EQ(formatNumber(value), ExactPrinter::textOf(value))
          << boundary << ": " << std::hexfloat << value;
    }
  }
}

// Seven digits do not tell every float apart, but read back and stored, the printed form
// gives the float nearest to the decimal it shows; when that is the float printed, it comes
// back unchanged.
TEST(FormatNumberTest, PrintedFormReadsBackAsTheNearestFloat) {
  std::mt19937 generator(3);
  int checked = 0;
  int cameBack = 0;
  while (checked < 100000) {
    const float value = floatOfBits(static_cast<std::uint32_t>(generator()));
    if (!std::isfinite(value)) continue;
    ++checked;
    const std::string text = formatNumber(value);
    const float nearest = std::strtof(text.c_str(), nullptr);
    PendingError pending;
    const Real readBack = storeReal(parseNumber(text), pending);
    ASSERT_EQ(readBack, nearest) << text;
    if (nearest == value) {
      ASSERT_EQ(readBack, value) << text;
      ++cameBack;
    }
  }
  EXPECT_GT(cameBack, checked / 10) << "seven digits identify a good part of all floats";
}

}  // namespace
}  // namespace console
