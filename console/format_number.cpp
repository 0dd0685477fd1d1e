#include <cmath>
#include <cstdint>
#include <string>

#include "console/power_of_ten.h"
#include "console/text_screen.h"

namespace console {

namespace {

constexpr int kScaledDigits = 18;
constexpr int kShownDigits = 7;
constexpr std::uint64_t kSmallestScaled = 100'000'000'000'000'000;        // 10^17
constexpr std::uint64_t kScaledLimit = 1'000'000'000'000'000'000;         // 10^18
constexpr std::uint64_t kShownLimit = 10'000'000;                         // 10^7
constexpr std::uint64_t kDroppedScale = kScaledLimit / kShownLimit / 10;  // 10^10

// A magnitude to 7 significant digits: 0.digits x 10^exponent, digits without trailing zeros.
struct Decimal {
  std::string digits;
  int exponent;
};

// magnitude x 10^(18 - exponent) to the nearest whole number, in the extended format.
std::uint64_t scaledToEighteenDigits(Extended magnitude, int exponent) {
  const int shift = kScaledDigits - exponent;
  const Extended scaled =
      shift >= 0 ? magnitude * powerOfTen(shift) : magnitude / powerOfTen(-shift);
  return static_cast<std::uint64_t>(roundToIntegral(scaled, Rounding::nearestEven));
}

// The decimal exponent of 0.ddd x 10^exponent, from the power of two of the leading bit: for
// 2^k <= x < 2^(k+1), log10 x lies between k log10 2 and (k + 1) log10 2, so the guess is the
// exponent or one off.
int guessDecimalExponent(Extended magnitude) {
  constexpr std::int64_t kLog10Of2 = 1'292'913'986;  // log10 2 x 2^32, rounded down
  const std::int64_t power = magnitude.leadingExponent();
  return static_cast<int>((power * kLog10Of2) >> 32) + 1;
}

Decimal roundToShownDigits(Extended magnitude) {
  // The guess comes within one; the scaled value settles it.
  int exponent = guessDecimalExponent(magnitude);
  std::uint64_t scaled = scaledToEighteenDigits(magnitude, exponent);
  for (int tries = 0; tries < 2 && (scaled < kSmallestScaled || scaled >= kScaledLimit); ++tries) {
    exponent += scaled < kSmallestScaled ? -1 : 1;
    scaled = scaledToEighteenDigits(magnitude, exponent);
  }

  // The eighth digit decides, halves away from zero; a scaled value that reached 10^18 is a
  // carry already.
  std::uint64_t shown = scaled / (kDroppedScale * 10);
  if ((scaled / kDroppedScale) % 10 >= 5) ++shown;
  if (shown >= kShownLimit) {
    shown /= 10;
    ++exponent;
  }

  std::string digits = std::to_string(shown);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

// Fixed form when it needs no more than 7 digit positions, else d.dddE+x / d.dddE-x.
std::string layOut(const Decimal& decimal) {
  const int count = static_cast<int>(decimal.digits.size());
  const int exponent = decimal.exponent;
  if (exponent >= count && exponent <= kShownDigits) {
    return decimal.digits + std::string(static_cast<std::size_t>(exponent - count), '0');
  }
  if (exponent < count && count - exponent <= kShownDigits) {
    const std::size_t whole = exponent > 0 ? static_cast<std::size_t>(exponent) : 0;
    const std::size_t zeros = exponent < 0 ? static_cast<std::size_t>(-exponent) : 0;
    return decimal.digits.substr(0, whole) + "." + std::string(zeros, '0') +
           decimal.digits.substr(whole);
  }
  std::string text = decimal.digits.substr(0, 1);
  if (count > 1) text += "." + decimal.digits.substr(1);
  if (exponent > kShownDigits) return text + "E+" + std::to_string(exponent - 1);
  return text + "E-" + std::to_string(1 - exponent);
}

}  // namespace

std::string formatNumber(Real value) {
  if (value == 0) return " 0 ";
  if (!std::isfinite(value)) return "";
  const char sign = std::signbit(value) ? '-' : ' ';
  return sign + layOut(roundToShownDigits(Extended{std::fabs(value)})) + " ";
}

}  // namespace console
