// The 80-bit extended format of the PC's numeric coprocessor, computed in integer arithmetic so
// that every machine gets the same bits: a sign, a 15-bit exponent biased by 16383 and a 64-bit
// significand whose integer bit is explicit. Results are rounded to nearest, ties to even, to
// 64 bits; tiny results become subnormal (exponent field 0, integer bit clear) or zero, too
// large ones infinite. An invalid operation gives the default NaN (negative, significand
// C000000000000000); an operation on NaNs gives the one with the larger significand (the
// positive one of two alike), made quiet.
//
// Conversions that are exact (from every whole number type, from float and from double) are
// implicit; those that round (to float, double or a whole number) are explicit.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>

namespace console {

class Extended80 {
  // What std::bit_cast does, for the standard libraries that do not have it yet; ahead of its
  // uses, for the compilers that cannot evaluate a constant calling a later member.
  template <typename To, typename From>
  static constexpr To bitsAs(From value) {
    return __builtin_bit_cast(To, value);
  }

 public:
  static constexpr std::uint16_t kSignBit = 0x8000;
  static constexpr std::uint16_t kExponentField = 0x7FFF;  // all ones: infinities and NaNs
  static constexpr int kExponentBias = 16383;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

  // Positive zero.
  constexpr Extended80() = default;

  template <std::integral Whole>
  requires(!std::same_as<Whole, bool>) constexpr Extended80(Whole value) {
    const bool negative = value < 0;
    const auto magnitude =
        negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude == 0) return;
    const int shift = std::countl_zero(magnitude);
    *this =
        fromBits(static_cast<std::uint16_t>((negative ? kSignBit : 0) + kExponentBias + 63 - shift),
                 magnitude << shift);
  }

  constexpr Extended80(float value) {
    const auto bits = bitsAs<std::uint32_t>(value);
    *this = fromNarrower(bits >> 31 != 0, (bits >> 23) & 0xFF, bits & 0x7F'FFFF, kSingle);
  }

  constexpr Extended80(double value) {
    const auto bits = bitsAs<std::uint64_t>(value);
    *this = fromNarrower(bits >> 63 != 0, static_cast<int>((bits >> 52) & 0x7FF),
                         bits & 0xF'FFFF'FFFF'FFFF, kDouble);
  }

  // The value with exactly these fields, which must be those of a value the hardware makes:
  // the integer bit set unless the exponent field is 0.
  static constexpr Extended80 fromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
    Extended80 value;
    value.signAndExponent_ = signAndExponent;
    value.significand_ = significand;
    return value;
  }

  // significand x 2^exponent, exactly: the significand's top bit is set and the value is a
  // normal one (as in a table of constants).
  static constexpr Extended80 fromParts(std::uint64_t significand, int exponent) {
    const int field = exponent + kExponentBias + 63;
    // The failure is no constant expression: a constant that gets there does not compile.
    if ((significand & kIntegerBit) == 0 || field <= 0 || field >= kExponentField) {
      failNotExactlyNormal();
    }
    return fromBits(static_cast<std::uint16_t>(field), significand);
  }

  static constexpr Extended80 infinity() { return fromBits(kExponentField, kIntegerBit); }
  // What an invalid operation gives.
  static constexpr Extended80 defaultNaN() {
    return fromBits(kSignBit | kExponentField, kIntegerBit | kQuietBit);
  }

  constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr int exponentField() const { return signAndExponent_ & kExponentField; }

  constexpr bool signBit() const { return (signAndExponent_ & kSignBit) != 0; }
  constexpr bool isNaN() const {
    return exponentField() == kExponentField && (significand_ << 1) != 0;
  }
  constexpr bool isInfinite() const {
    return exponentField() == kExponentField && (significand_ << 1) == 0;
  }
  constexpr bool isFinite() const { return exponentField() != kExponentField; }
  constexpr bool isZero() const { return exponentField() == 0 && significand_ == 0; }

  // The power of two of the leading bit of a finite value other than zero (ilogb).
  int leadingExponent() const;

  // Rounded to nearest, ties to even, with subnormals; too large gives an infinity, a NaN
  // stays a NaN.
  explicit operator float() const;
  explicit operator double() const;

  // Truncated toward zero; the value must lie in the type's range.
  template <std::integral Whole>
  explicit operator Whole() const {
    return static_cast<Whole>(truncated());
  }

  friend constexpr Extended80 operator-(Extended80 x) {
    x.signAndExponent_ ^= kSignBit;
    return x;
  }
  friend Extended80 operator+(Extended80 a, Extended80 b);
  friend Extended80 operator-(Extended80 a, Extended80 b);
  friend Extended80 operator*(Extended80 a, Extended80 b);
  friend Extended80 operator/(Extended80 a, Extended80 b);
  Extended80& operator+=(Extended80 other) { return *this = *this + other; }
  Extended80& operator-=(Extended80 other) { return *this = *this - other; }
  Extended80& operator*=(Extended80 other) { return *this = *this * other; }
  Extended80& operator/=(Extended80 other) { return *this = *this / other; }

  // Exact; a NaN is unordered, even with itself, and the two zeros are equal.
  friend std::partial_ordering operator<=>(Extended80 a, Extended80 b);
  friend bool operator==(Extended80 a, Extended80 b) { return (a <=> b) == 0; }

 private:
  struct Narrower {
    int fractionBits;
    int exponentBias;
    int allOnesExponent;
  };
  static constexpr Narrower kSingle{23, 127, 0xFF};
  static constexpr Narrower kDouble{52, 1023, 0x7FF};

  static constexpr Extended80 fromNarrower(bool negative, int exponent, std::uint64_t fraction,
                                           const Narrower& format) {
    const std::uint16_t sign = negative ? kSignBit : 0;
    const int toTop = 63 - format.fractionBits;
    if (exponent == format.allOnesExponent) {
      if (fraction == 0) return fromBits(sign | kExponentField, kIntegerBit);
      // A NaN keeps its sign and payload and is made quiet.
      return fromBits(sign | kExponentField, kIntegerBit | kQuietBit | (fraction << toTop));
    }
    if (exponent == 0) {
      if (fraction == 0) return fromBits(sign, 0);
      const int shift = std::countl_zero(fraction);  // a subnormal becomes normal here
      return fromBits(static_cast<std::uint16_t>(sign + kExponentBias - format.exponentBias -
                                                 shift + toTop + 1),
                      fraction << shift);
    }
    return fromBits(
        static_cast<std::uint16_t>(sign + exponent - format.exponentBias + kExponentBias),
        (kIntegerBit | (fraction << toTop)));
  }

  std::uint64_t truncated() const;
  [[noreturn]] static void failNotExactlyNormal();

  std::uint64_t significand_ = 0;
  std::uint16_t signAndExponent_ = 0;
};

Extended80 abs(Extended80 x);

// To a whole value: to nearest with ties to even, or down (toward minus infinity). Exact; the
// sign of a zero result is the argument's, and a NaN is made quiet.
enum class Rounding { nearestEven, down };
Extended80 roundToIntegral(Extended80 x, Rounding rounding);

// The value and its fields, for messages: "1.5 [3FFF:C000000000000000]".
std::ostream& operator<<(std::ostream& out, Extended80 x);

}  // namespace console
