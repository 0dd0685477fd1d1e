#include "console/extended.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "console/wide_integer.h"

namespace console {

namespace {

using X = Extended80;

// Field value minus this is the power of two of the significand's lowest bit.
constexpr int kUnitBias = X::kExponentBias + 63;
constexpr int kSmallestUnitExponent = 1 - kUnitBias;  // of the subnormals: 2^-16445

// A finite value other than zero taken apart: magnitude = significand x 2^exponent, with the
// significand's top bit set (subnormals are normalized here).
struct Unpacked {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Unpacked unpack(X x) {
  const int field = std::max(x.exponentField(), 1);  // subnormals share the smallest normal's unit
  const int shift = std::countl_zero(x.significand());
  return {x.signBit(), x.significand() << shift, field - kUnitBias - shift};
}

constexpr std::uint16_t signField(bool negative) {
  return negative ? X::kSignBit : 0;
}

X signedZero(bool negative) {
  return X::fromBits(signField(negative), 0);
}

X signedInfinity(bool negative) {
  return X::fromBits(signField(negative) | X::kExponentField, X::kIntegerBit);
}

// A binary format to round to: how many significand bits, the unit of its subnormals and the
// largest power of two its finite values reach.
struct Format {
  int precision;
  int smallestUnitExponent;
  int largestLeadingExponent;
};
constexpr Format kExtendedFormat{64, kSmallestUnitExponent, X::kExponentBias};
constexpr Format kDoubleFormat{53, -1074, 1023};
constexpr Format kSingleFormat{24, -149, 127};

// A rounded magnitude: significand x 2^unitExponent, the significand below 2^precision (its
// top bit clear only for subnormals and zero), or too large for the format.
struct Rounded {
  std::uint64_t significand;
  int unitExponent;
  bool overflow;
};

// magnitude x 2^exponent (magnitude not 0) to the format, to nearest with ties to even;
// `sticky` says that the exact value lies a little above that (bits below the magnitude's
// lowest one were not zero).
Rounded roundToFormat(Wide magnitude, int exponent, bool sticky, const Format& format) {
  const int leadingZeros = magnitude.leadingZeros();
  magnitude = magnitude << leadingZeros;
  exponent -= leadingZeros;
  const int leading = exponent + 127;
  const int unit = std::max(leading - (format.precision - 1), format.smallestUnitExponent);
  const int shift = unit - exponent;  // at least 64: the result fits in 64 bits

  std::uint64_t kept = 0;
  bool half = false;
  bool belowHalf = sticky;
  if (shift == 128 - format.precision) {  // a normal result: the top bits are kept
    kept = magnitude.high >> (64 - format.precision);
    const Wide dropped = magnitude << format.precision;
    half = (dropped.high >> 63) != 0;
    belowHalf = belowHalf || (dropped.high << 1) != 0 || dropped.low != 0;
  } else {
    kept = shift >= 128 ? 0 : (magnitude >> shift).low;
    half = shift <= 128 && magnitude.bit(shift - 1);
    belowHalf = belowHalf || anyBitBelow(magnitude, std::min(shift - 1, 128));
  }
  int unitExponent = unit;
  if (half && (belowHalf || (kept & 1u) != 0)) {
    ++kept;
    const std::uint64_t carried = format.precision == 64 ? 0 : std::uint64_t{1} << format.precision;
    if (kept == carried) {  // a carry out of the top bit: 2^precision (64 bits wrap to 0)
      kept = std::uint64_t{1} << (format.precision - 1);
      ++unitExponent;
    }
  }
  const bool overflow = unitExponent + format.precision - 1 > format.largestLeadingExponent;
  return {kept, unitExponent, overflow};
}

X pack(bool negative, Wide magnitude, int exponent, bool sticky = false) {
  const Rounded rounded = roundToFormat(magnitude, exponent, sticky, kExtendedFormat);
  if (rounded.overflow) return signedInfinity(negative);
  if (rounded.significand == 0) return signedZero(negative);
  const int field =
      (rounded.significand & X::kIntegerBit) != 0 ? rounded.unitExponent + kUnitBias : 0;
  return X::fromBits(static_cast<std::uint16_t>(signField(negative) | field), rounded.significand);
}

X quiet(X nan) {
  return X::fromBits(nan.signAndExponent(), nan.significand() | X::kQuietBit);
}

// The NaN an operation with at least one NaN operand gives: of two, the one with the larger
// significand (so a quiet one before a signalling one, its quiet bit being the top fraction
// bit), or the positive one of two alike; made quiet.
X propagateNaN(X a, X b) {
  if (!b.isNaN()) return quiet(a);
  if (!a.isNaN()) return quiet(b);
  if (a.significand() != b.significand()) return quiet(a.significand() > b.significand() ? a : b);
  return quiet(a.signBit() ? b : a);
}

bool magnitudeBelow(const Unpacked& a, const Unpacked& b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// The sum of two finite values other than zero. Both significands get 63 guard bits; the
// smaller one, shifted to the larger one's scale, keeps any bit it loses as its lowest bit,
// which is all the rounding needs of them.
X addFinite(Unpacked a, Unpacked b) {
  if (magnitudeBelow(a, b)) std::swap(a, b);
  const int distance = a.exponent - b.exponent;
  const Wide larger = Wide{a.significand} << 63;
  Wide smaller = Wide{b.significand} << 63;
  if (distance >= 128) {
    smaller = Wide{1};
  } else if (distance > 0) {
    const bool lost = anyBitBelow(smaller, distance);
    smaller = (smaller >> distance) | Wide{lost ? 1u : 0u};
  }
  if (a.negative == b.negative) return pack(a.negative, larger + smaller, a.exponent - 63);
  const Wide difference = larger - smaller;
  if (difference.isZero()) return X{};  // x - x is +0 when rounding to nearest
  return pack(a.negative, difference, a.exponent - 63);
}

X add(X a, X b) {
  if (a.isNaN() || b.isNaN()) return propagateNaN(a, b);
  if (a.isInfinite()) return b.isInfinite() && a.signBit() != b.signBit() ? X::defaultNaN() : a;
  if (b.isInfinite()) return b;
  if (a.isZero()) return b.isZero() ? signedZero(a.signBit() && b.signBit()) : b;
  if (b.isZero()) return a;
  return addFinite(unpack(a), unpack(b));
}

// The bits of x in a narrower binary format (float, double): rounded; a NaN keeps its sign and
// the top of its payload and is made quiet.
template <typename Bits>
Bits narrowerBits(X x, const Format& format) {
  constexpr int kWidth = sizeof(Bits) * 8;
  const int fractionBits = format.precision - 1;
  const Bits sign = x.signBit() ? Bits{1} << (kWidth - 1) : 0;
  const Bits infinity = ((Bits{1} << (kWidth - 1 - fractionBits)) - 1) << fractionBits;
  if (x.isNaN()) {
    const Bits payload = static_cast<Bits>((x.significand() << 1) >> (64 - fractionBits));
    return sign | infinity | (Bits{1} << (fractionBits - 1)) | payload;
  }
  if (x.isInfinite()) return sign | infinity;
  if (x.isZero()) return sign;
  const Unpacked parts = unpack(x);
  const Rounded rounded = roundToFormat(parts.significand, parts.exponent, false, format);
  if (rounded.overflow) return sign | infinity;
  // The unit's exponent lands in the exponent field; a normal significand's top bit adds one.
  const auto field = static_cast<Bits>(rounded.unitExponent - format.smallestUnitExponent)
                     << fractionBits;
  return sign | (field + static_cast<Bits>(rounded.significand));
}

}  // namespace

int X::leadingExponent() const {
  const Unpacked parts = unpack(*this);
  return parts.exponent + 63;
}

X::operator float() const {
  return bitsAs<float>(narrowerBits<std::uint32_t>(*this, kSingleFormat));
}

X::operator double() const {
  return bitsAs<double>(narrowerBits<std::uint64_t>(*this, kDoubleFormat));
}

std::uint64_t X::truncated() const {
  if (!isFinite() || exponentField() < kExponentBias) return 0;
  const int shift = kUnitBias - exponentField();  // fraction bits below the unit
  const std::uint64_t magnitude = shift >= 0    ? significand() >> shift
                                  : shift > -64 ? significand() << -shift
                                                : 0;
  return signBit() ? 0u - magnitude : magnitude;
}

void X::failNotExactlyNormal() {
  std::fprintf(stderr,
               "numerandia: errore interno: una costante estesa non è un valore normale "
               "esatto\n");
  std::abort();
}

X operator+(X a, X b) {
  return add(a, b);
}

// The NaN operand comes back as it is, not negated.
X operator-(X a, X b) {
  if (a.isNaN() || b.isNaN()) return propagateNaN(a, b);
  return add(a, -b);
}

X operator*(X a, X b) {
  if (a.isNaN() || b.isNaN()) return propagateNaN(a, b);
  const bool negative = a.signBit() != b.signBit();
  if (a.isInfinite() || b.isInfinite()) {
    return a.isZero() || b.isZero() ? X::defaultNaN() : signedInfinity(negative);
  }
  if (a.isZero() || b.isZero()) return signedZero(negative);
  const Unpacked x = unpack(a), y = unpack(b);
  return pack(negative, multiply(x.significand, y.significand), x.exponent + y.exponent);
}

// The quotient of the significands to 65 bits and a sticky remainder: one 64-bit division
// with the dividend scaled so that its quotient has its top bit set, then the rounding bit.
X operator/(X a, X b) {
  if (a.isNaN() || b.isNaN()) return propagateNaN(a, b);
  const bool negative = a.signBit() != b.signBit();
  if (a.isInfinite()) return b.isInfinite() ? X::defaultNaN() : signedInfinity(negative);
  if (b.isInfinite()) return signedZero(negative);
  if (b.isZero()) return a.isZero() ? X::defaultNaN() : signedInfinity(negative);
  if (a.isZero()) return signedZero(negative);

  const Unpacked x = unpack(a), y = unpack(b);
  const bool smaller = x.significand < y.significand;
  const Wide dividend =
      smaller ? Wide{x.significand, 0} : Wide{x.significand >> 1, x.significand << 63};
  std::uint64_t rest = 0;
  const std::uint64_t quotient = divide(dividend, y.significand, rest);
  // One more quotient bit from the doubled remainder (2 rest >= divisor is rest >= divisor -
  // rest, as rest < divisor), and what is left of it as the sticky bit.
  const bool nextBit = rest >= y.significand - rest;
  rest = nextBit ? rest - (y.significand - rest) : rest << 1;
  const Wide withNextBit = (Wide{quotient} << 1) | Wide{nextBit ? 1u : 0u};
  const int exponent = x.exponent - y.exponent - (smaller ? 64 : 63) - 1;
  return pack(negative, withNextBit, exponent, rest != 0);
}

std::partial_ordering operator<=>(X a, X b) {
  if (a.isNaN() || b.isNaN()) return std::partial_ordering::unordered;
  if (a.isZero() && b.isZero()) return std::partial_ordering::equivalent;
  if (a.signBit() != b.signBit()) {
    return a.signBit() ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // The exponent field, then the significand, sort magnitudes, subnormals below normal values.
  const std::partial_ordering order = a.exponentField() != b.exponentField()
                                          ? a.exponentField() <=> b.exponentField()
                                          : a.significand() <=> b.significand();
  return a.signBit() ? 0 <=> order : order;
}

X abs(X x) {
  return x.signBit() ? -x : x;
}

X roundToIntegral(X x, Rounding rounding) {
  if (x.isNaN()) return quiet(x);
  if (!x.isFinite() || x.isZero() || x.exponentField() >= kUnitBias) return x;  // whole already
  const bool negative = x.signBit();
  if (x.exponentField() < X::kExponentBias) {  // below 1
    const bool toOne = rounding == Rounding::down
                           ? negative
                           : x.exponentField() == X::kExponentBias - 1 &&
                                 x.significand() != X::kIntegerBit;  // above one half
    return toOne ? (negative ? X{-1} : X{1}) : signedZero(negative);
  }
  const int fractionBits = kUnitBias - x.exponentField();  // 1 to 63
  const std::uint64_t unit = std::uint64_t{1} << fractionBits;
  const std::uint64_t fraction = x.significand() & (unit - 1);
  std::uint64_t whole = x.significand() - fraction;
  const bool up = rounding == Rounding::down
                      ? negative && fraction != 0
                      : fraction > unit / 2 || (fraction == unit / 2 && (whole & unit) != 0);
  if (!up) return X::fromBits(x.signAndExponent(), whole);
  whole += unit;
  if (whole == 0) {  // carried out of the top bit: the next power of two
    return X::fromBits(static_cast<std::uint16_t>(x.signAndExponent() + 1), X::kIntegerBit);
  }
  return X::fromBits(x.signAndExponent(), whole);
}

std::ostream& operator<<(std::ostream& out, X x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21g [%04X:%016" PRIX64 "]", static_cast<double>(x),
                x.signAndExponent(), x.significand());
  return out << text;
}

}  // namespace console
