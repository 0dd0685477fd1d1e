// A 128-bit unsigned whole number: room for the exact product of two 64-bit significands and
// for a significand with the guard bits its rounding needs. Where the compiler has a 128-bit
// integer the product and the quotient use it; elsewhere they are done in 32-bit halves, so
// the extended format computes the same on any machine.
#pragma once

#include <bit>
#include <cstdint>

namespace console {

struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  constexpr Wide() = default;
  constexpr Wide(std::uint64_t value) : low(value) {}
  constexpr Wide(std::uint64_t highPart, std::uint64_t lowPart) : high(highPart), low(lowPart) {}

  constexpr bool isZero() const { return (high | low) == 0; }
  constexpr int leadingZeros() const {
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  }
  // Bit `index` (0 the lowest, up to 127).
  constexpr bool bit(int index) const {
    return ((index >= 64 ? high >> (index - 64) : low >> index) & 1u) != 0;
  }

  friend constexpr bool operator==(const Wide&, const Wide&) = default;
  friend constexpr bool operator<(const Wide& a, const Wide& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
  friend constexpr Wide operator+(const Wide& a, const Wide& b) {
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1u : 0u), low};
  }
  friend constexpr Wide operator-(const Wide& a, const Wide& b) {
    return {a.high - b.high - (a.low < b.low ? 1u : 0u), a.low - b.low};
  }
  friend constexpr Wide operator|(const Wide& a, const Wide& b) {
    return {a.high | b.high, a.low | b.low};
  }
  // Shifts by 0 to 127 bits; bits shifted out are lost.
  friend constexpr Wide operator<<(const Wide& a, int bits) {
    if (bits == 0) return a;
    if (bits >= 64) return {a.low << (bits - 64), 0};
    return {(a.high << bits) | (a.low >> (64 - bits)), a.low << bits};
  }
  friend constexpr Wide operator>>(const Wide& a, int bits) {
    if (bits == 0) return a;
    if (bits >= 64) return {0, a.high >> (bits - 64)};
    return {a.high >> bits, (a.low >> bits) | (a.high << (64 - bits))};
  }
};

// The low `bits` bits of `a` (0 to 128) are not all zero.
constexpr bool anyBitBelow(const Wide& a, int bits) {
  if (bits <= 0) return false;
  if (bits >= 128) return !a.isZero();
  const auto lowBits = [](std::uint64_t word, int count) {
    return (word & ((std::uint64_t{1} << count) - 1)) != 0;
  };
  if (bits < 64) return lowBits(a.low, bits);
  return a.low != 0 || lowBits(a.high, bits - 64);
}

// The exact product of two 64-bit numbers, computed from 32-bit halves.
constexpr Wide multiplyInHalves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xFFFF'FFFFu, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFF'FFFFu, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFF'FFFFu) + (lowHigh & 0xFFFF'FFFFu);
  return {aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & 0xFFFF'FFFFu)};
}

// dividend / divisor and its remainder for dividend.high < divisor (the quotient fits in 64
// bits), one quotient bit at a time.
constexpr std::uint64_t divideBitByBit(Wide dividend, std::uint64_t divisor,
                                       std::uint64_t& remainder) {
  std::uint64_t rest = dividend.high;
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (rest >> 63) != 0;  // rest * 2 passes 64 bits: surely >= divisor
    rest = (rest << 1) | ((dividend.low >> bit) & 1u);
    if (carry || rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  remainder = rest;
  return quotient;
}

#ifdef __SIZEOF_INT128__
__extension__ using NativeWide = unsigned __int128;

constexpr Wide multiply(std::uint64_t a, std::uint64_t b) {
  const NativeWide product = static_cast<NativeWide>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

constexpr std::uint64_t divide(Wide dividend, std::uint64_t divisor, std::uint64_t& remainder) {
  const NativeWide wide = (static_cast<NativeWide>(dividend.high) << 64) | dividend.low;
  remainder = static_cast<std::uint64_t>(wide % divisor);
  return static_cast<std::uint64_t>(wide / divisor);
}
#else
constexpr Wide multiply(std::uint64_t a, std::uint64_t b) {
  return multiplyInHalves(a, b);
}

constexpr std::uint64_t divide(Wide dividend, std::uint64_t divisor, std::uint64_t& remainder) {
  return divideBitByBit(dividend, divisor, remainder);
}
#endif

}  // namespace console
