// The extended value nearest to a number written out, from exact arithmetic: what a compiler
// makes of a long double literal on the x86, on any machine. Shares nothing with the arithmetic
// under test but the value type it fills in.
//   nearestExtended("1.2e-7"), nearestExtended("-0x1.8p3"), 1e4000_x, 0x1p-31_x
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/extended.h"
#include "support/exact_number.h"

namespace support {

// 10^n, kept once made: the large ones cost more to build than to use.
inline const BigUnsigned& exactPowerOfTen(int n) {
  static std::vector<BigUnsigned> powers{BigUnsigned(1)};
  while (static_cast<int>(powers.size()) <= n) {
    BigUnsigned next = powers.back();
    next.multiplyBy(10);
    powers.push_back(next);
  }
  return powers[static_cast<std::size_t>(n)];
}

// whole x 2^exponent, a little more than that when `inexact` (whole then has 66 bits or more),
// to the nearest extended value, ties to even; subnormal or zero when tiny, infinite when
// too large.
inline console::Extended80 nearestExtendedOf(bool negative, const BigUnsigned& whole, int exponent,
                                             bool inexact) {
  using console::Extended80;
  const std::uint16_t sign = negative ? Extended80::kSignBit : 0;
  if (whole.isZero()) return Extended80::fromBits(sign, 0);
  const int length = whole.bitLength();
  const int unit = std::max(length - 1 + exponent - 63, -16445);  // of the last bit kept
  const int dropped = unit - exponent;
  std::uint64_t significand = 0;
  for (int i = std::min(length, dropped + 64) - 1; i >= std::max(dropped, 0); --i) {
    significand = (significand << 1) | (whole.bit(i) ? 1u : 0u);
  }
  if (dropped < 0) significand <<= -dropped;
  int unitExponent = unit;
  if (dropped > 0 && whole.bit(dropped - 1)) {
    bool above = inexact;
    for (int i = 0; i < std::min(dropped - 1, length) && !above; ++i) above = whole.bit(i);
    if (above || (significand & 1u) != 0) {
      if (++significand == 0) {
        significand = Extended80::kIntegerBit;
        ++unitExponent;
      }
    }
  }
  if (significand == 0) return Extended80::fromBits(sign, 0);
  const bool normal = (significand & Extended80::kIntegerBit) != 0;
  const int field = normal ? unitExponent + 16446 : 0;
  if (field >= 0x7FFF) return negative ? -Extended80::infinity() : Extended80::infinity();
  return Extended80::fromBits(static_cast<std::uint16_t>(sign | field), significand);
}

// A decimal number ("-12.5e-3", digits and one point, an optional exponent after e or E) or a
// hexadecimal one ("0x1.8p-3", p and a binary exponent) to the nearest extended value.
inline console::Extended80 nearestExtended(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  const std::uint32_t base = hex ? 16 : 10;

  BigUnsigned digits;
  int fractionDigits = 0;
  bool afterPoint = false;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (digit >= 0) {
      digits.multiplyBy(base);
      digits.add(static_cast<std::uint32_t>(digit));
      if (afterPoint) ++fractionDigits;
    } else if (c == '\'') {
      continue;
    } else {
      break;
    }
  }
  int exponent = 0;
  if (at < text.size()) {
    exponent = static_cast<int>(std::strtol(std::string(text.substr(at + 1)).c_str(), nullptr, 10));
  }

  if (hex) return nearestExtendedOf(negative, digits, exponent - 4 * fractionDigits, false);
  const int power = exponent - fractionDigits;
  if (power >= 0)
    return nearestExtendedOf(negative, digits.times(exactPowerOfTen(power)), 0, false);
  // digits x 2^shift / 10^-power, with a quotient of at least 66 bits and the remainder's
  // trace as the inexact flag.
  const BigUnsigned& divisor = exactPowerOfTen(-power);
  const int shift = std::max(0, divisor.bitLength() - digits.bitLength() + 67);
  BigUnsigned quotient = digits;
  quotient.shiftLeft(shift);
  const BigUnsigned remainder = quotient.divideBy(divisor);
  return nearestExtendedOf(negative, quotient, -shift, !remainder.isZero());
}

inline namespace literals {

// 1e4000_x, 0x1p-16445_x: the literal's nearest extended value, as a long double literal gives
// it on the x86.
inline console::Extended80 operator""_x(const char* literal) {
  return nearestExtended(literal);
}

}  // namespace literals

}  // namespace support
