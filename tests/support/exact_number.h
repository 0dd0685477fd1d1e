// Exact arithmetic for checking the number code: an unsigned whole number of any size, and the
// exact decimal expansion of a float. Slow and simple on purpose: it shares nothing with the
// code under test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  static BigUnsigned powerOf(std::uint32_t base, int exponent) {
    BigUnsigned result(1);
    for (int i = 0; i < exponent; ++i) result.multiplyBy(base);
    return result;
  }

  bool isZero() const { return limbs_.empty(); }

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  void add(std::uint32_t term) {
    std::uint64_t carry = term;
    for (std::size_t i = 0; carry != 0; ++i) {
      if (i == limbs_.size()) limbs_.push_back(0);
      const std::uint64_t sum = std::uint64_t{limbs_[i]} + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
  }

  BigUnsigned times(const BigUnsigned& factor) const {
    BigUnsigned product;
    product.limbs_.assign(limbs_.size() + factor.limbs_.size(), 0u);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < factor.limbs_.size(); ++j) {
        const std::uint64_t sum =
            std::uint64_t{limbs_[i]} * factor.limbs_[j] + product.limbs_[i + j] + carry;
        product.limbs_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      product.limbs_[i + factor.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    product.trim();
    return product;
  }

  void shiftLeft(int bits) {
    if (limbs_.empty()) return;
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
    if (bits % 32 != 0) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - bits % 32);
        limb = (limb << (bits % 32)) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
  }

  void shiftRightOne() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0u;
      limbs_[i] = (limbs_[i] >> 1) | (next << 31);
    }
    trim();
  }

  friend bool operator<(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    return std::lexicographical_compare(a.limbs_.rbegin(), a.limbs_.rend(), b.limbs_.rbegin(),
                                        b.limbs_.rend());
  }

  // Takes `other`, which must not be larger, away.
  void subtract(const BigUnsigned& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    trim();
  }

  // Divides in place, one quotient bit at a time; returns the remainder.
  BigUnsigned divideBy(const BigUnsigned& divisor) {
    BigUnsigned rest = *this;
    *this = BigUnsigned();
    const int shift = rest.bitLength() - divisor.bitLength();
    if (shift < 0) return rest;
    BigUnsigned step = divisor;
    step.shiftLeft(shift);
    for (int bit = shift; bit >= 0; --bit) {
      shiftLeft(1);
      if (!(rest < step)) {
        rest.subtract(step);
        if (limbs_.empty()) limbs_.push_back(0);
        limbs_[0] |= 1u;
      }
      step.shiftRightOne();
    }
    return rest;
  }

  // Divides in place; returns the remainder.
  std::uint32_t divideBy(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
      const std::uint64_t current = (remainder << 32) | *limb;
      *limb = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(remainder);
  }

  int bitLength() const {
    if (limbs_.empty()) return 0;
    int bits = static_cast<int>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  bool bit(int index) const {
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
  }

  std::string decimal() const {
    if (limbs_.empty()) return "0";
    BigUnsigned rest = *this;
    std::string digits;
    while (!rest.isZero()) {
      std::uint32_t chunk = rest.divideBy(1'000'000'000u);
      for (int i = 0; i < 9; ++i, chunk /= 10)
        digits.push_back(static_cast<char>('0' + chunk % 10));
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;  // least significant first
};

// The value nearest to `value` with a 64-bit significand (ties to even), as significand and
// binary exponent: value ~ significand * 2^exponent, top bit of the significand set.
struct RoundedBinary {
  std::uint64_t significand;
  int exponent;
};

inline RoundedBinary roundTo64Bits(const BigUnsigned& value) {
  const int length = value.bitLength();
  const int dropped = std::max(length - 64, 0);
  std::uint64_t significand = 0;
  for (int i = length - 1; i >= dropped; --i) significand = (significand << 1) | value.bit(i);
  significand <<= (64 - (length - dropped));
  int exponent = dropped - (64 - (length - dropped));
  if (dropped > 0 && value.bit(dropped - 1)) {
    bool above = false;
    for (int i = 0; i < dropped - 1 && !above; ++i) above = value.bit(i);
    if (above || (significand & 1u) != 0) {
      if (++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
  }
  return {significand, exponent};
}

// A finite nonzero float's magnitude written out in full: digits d1 d2 ... dk (d1 not 0, no
// trailing zeros) and exponent e with magnitude = 0.d1d2...dk x 10^e.
struct ExactDecimal {
  std::string digits;
  int exponent;
};

inline ExactDecimal exactDecimalOf(float value) {
  int binaryExponent = 0;
  const float fraction = std::frexp(std::fabs(value), &binaryExponent);
  // magnitude = whole * 2^(binaryExponent - 24), whole < 2^24; for subnormals frexp still
  // gives an exact 24-bit fraction.
  const auto whole = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  const int power = binaryExponent - 24;
  BigUnsigned scaled(whole);
  int decimalShift = 0;  // magnitude = scaled x 10^decimalShift
  if (power >= 0) {
    scaled.shiftLeft(power);
  } else {
    for (int i = 0; i < -power; ++i) scaled.multiplyBy(5);
    decimalShift = power;
  }
  std::string digits = scaled.decimal();
  const int exponent = static_cast<int>(digits.size()) + decimalShift;
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

}  // namespace support
