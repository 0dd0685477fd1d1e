// The console's number steps computed with the x86's own extended format (long double), as the
// console computed them before it had a type of its own: the oracle of that type's tests and
// the other side of its benchmark. Meaningful only where long double is that format.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/extended.h"

namespace reference {

// long double is the 80-bit format here (and not a double or a 128-bit format).
inline constexpr bool kHardwareExtended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// The 80 bits of a long double: the significand in the first 8 bytes, sign and exponent in the
// next 2 (the rest is padding).
inline console::Extended80 fromHardware(long double x) {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &x, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, sizeof signAndExponent);
  return console::Extended80::fromBits(signAndExponent, significand);
}

inline long double toHardware(console::Extended80 x) {
  long double value = 0;
  const std::uint64_t significand = x.significand();
  const std::uint16_t signAndExponent = x.signAndExponent();
  std::memcpy(&value, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, sizeof signAndExponent);
  return value;
}

// From here on a value stored into a float variable is an overflow.
inline constexpr long double kStoreLimit = 0x1p128L - 0x1p103L;

// 10^n for 0 <= n <= 8191, built from the same table in the same order.
inline long double powerOfTen(int n) {
  static constexpr long double kSmall[8] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};
  static constexpr long double kBinary[10] = {
      0xBEBC200000000000p-37L,    0x8E1BC9BF04000000p-10L,   0x9DC5ADA82B70B59Ep+43L,
      0xC2781F49FFCFA6D5p+149L,   0x93BA47C980E98CE0p+362L,  0xAA7EEBFB9DF9DE8Ep+787L,
      0xE319A0AEA60E91C7p+1637L,  0xC976758681750C17p+3338L, 0x9E8B3B5DC53D5DE5p+6740L,
      0xC46052028A20979Bp+13543L,
  };
  const bool aboveTable = n > 4096;
  if (aboveTable) n -= 4096;
  long double power = kSmall[n % 8];
  for (int j = 0, bits = n / 8; bits != 0; ++j, bits >>= 1) {
    if (bits & 1) power *= kBinary[j];
  }
  if (aboveTable) power *= kBinary[9];
  return power;
}

// The value the number reader gives for the whole number `kept` of `keptDigits` digits times
// 10^scale.
inline long double scaledReading(std::uint64_t kept, int keptDigits, std::int64_t scale) {
  const std::int64_t decimalExponent = scale + keptDigits;
  if (kept == 0 || decimalExponent <= -4933) return 0;
  if (decimalExponent >= 4933) return 0x1p127L;
  const auto value = static_cast<long double>(kept);
  if (scale >= 0) return value * powerOfTen(static_cast<int>(scale));
  if (-scale <= 4932) return value / powerOfTen(static_cast<int>(-scale));
  return value / powerOfTen(static_cast<int>(-scale - 4932)) / powerOfTen(4932);
}

// The 7 digits the number printer shows for a finite float other than zero, trailing zeros
// dropped, and the exponent of 0.ddd x 10^exponent.
struct ShownDigits {
  std::string digits;
  int exponent;
  friend bool operator==(const ShownDigits&, const ShownDigits&) = default;
};

inline std::uint64_t scaledToEighteenDigits(long double magnitude, int exponent) {
  const int shift = 18 - exponent;
  const long double scaled =
      shift >= 0 ? magnitude * powerOfTen(shift) : magnitude / powerOfTen(-shift);
  return static_cast<std::uint64_t>(std::nearbyint(scaled));
}

inline ShownDigits shownDigits(float value) {
  constexpr std::uint64_t kSmallest = 100'000'000'000'000'000, kLimit = 10 * kSmallest;
  const long double magnitude = std::fabs(static_cast<long double>(value));
  int exponent = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  std::uint64_t scaled = scaledToEighteenDigits(magnitude, exponent);
  for (int tries = 0; tries < 2 && (scaled < kSmallest || scaled >= kLimit); ++tries) {
    exponent += scaled < kSmallest ? -1 : 1;
    scaled = scaledToEighteenDigits(magnitude, exponent);
  }
  std::uint64_t shown = scaled / 100'000'000'000;
  if ((scaled / 10'000'000'000) % 10 >= 5) ++shown;
  if (shown >= 10'000'000) {
    shown /= 10;
    ++exponent;
  }
  std::string digits = std::to_string(shown);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

}  // namespace reference
