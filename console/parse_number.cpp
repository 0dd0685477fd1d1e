#include "console/parse_number.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/power_of_ten.h"

namespace console {

namespace {

constexpr int kKeptDigits = 18;
constexpr int kExponentCap = 9999;
// Decimal exponents (of the form 0.ddd x 10^e) past which the value is fixed, not computed.
constexpr std::int64_t kLargeExponent = 4933;
constexpr std::int64_t kSmallExponent = -4933;
// The largest n whose 10^n the extended format holds.
constexpr int kLargestFinitePower = 4932;
constexpr Extended kLargeValue{0x1p127};  // what a number past the extended range reads as

// Walks the codes of a text, one 8-bit code at a time; reading past the end gives nothing.
class Cursor {
 public:
  explicit Cursor(std::string_view codes) : codes_(codes) {}
  std::optional<unsigned char> peek() const {
    if (position_ >= codes_.size()) return std::nullopt;
    return static_cast<unsigned char>(codes_[position_]);
  }
  bool take(unsigned char code) {
    if (peek() != code) return false;
    ++position_;
    return true;
  }
  void skip() { ++position_; }

 private:
  std::string_view codes_;
  std::size_t position_ = 0;
};

bool isDigit(std::optional<unsigned char> code) {
  return code && *code >= '0' && *code <= '9';
}

void skipLeadingSpace(Cursor& cursor) {
  while (cursor.take(' ') || cursor.take('\t') || cursor.take('\n')) {
  }
}

// The value of a digit in bases up to 36, or none.
std::optional<int> digitValue(unsigned char code) {
  if (code >= '0' && code <= '9') return code - '0';
  if (code >= 'A' && code <= 'Z') return code - 'A' + 10;
  if (code >= 'a' && code <= 'z') return code - 'a' + 10;
  return std::nullopt;
}

int baseAfterAmpersand(Cursor& cursor) {
  const auto letter = cursor.peek();
  if (!letter) return 8;
  switch (*letter) {
    case 'H':
    case 'h':
      cursor.skip();
      return 16;
    case 'O':
    case 'o':
    case 'Q':
    case 'q':
      cursor.skip();
      return 8;
    case 'B':
    case 'b':
      cursor.skip();
      return 2;
    default:
      return 8;  // the character is the first digit
  }
}

// "&" and a 16-bit whole number; the cursor stands after the "&". Bit patterns of 32768 and
// up read as the negative numbers they stand for in 16 bits.
Extended readAmpersandNumber(Cursor& cursor) {
  const int base = baseAfterAmpersand(cursor);
  std::uint32_t value = 0;
  bool anyDigit = false;
  while (const auto code = cursor.peek()) {
    const auto digit = digitValue(*code);
    if (!digit || *digit >= base) break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(*digit);
    if (value > 0xFFFFu) return 0;
    anyDigit = true;
    cursor.skip();
  }
  if (!anyDigit) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The mantissa as read: its first significant digits as an exact whole number, and where the
// point stands relative to them.
struct Mantissa {
  std::uint64_t kept = 0;      // the first (at most 18) significant digits
  int keptDigits = 0;          // how many digits `kept` holds
  std::int64_t intDigits = 0;  // 0.ddd x 10^intDigits is the mantissa's value
};

Mantissa readMantissa(Cursor& cursor) {
  Mantissa mantissa;
  bool afterPoint = false;
  bool significant = false;
  for (;;) {
    const auto code = cursor.peek();
    if (code == '.' && !afterPoint) {
      afterPoint = true;
    } else if (isDigit(code)) {
      const int digit = *code - '0';
      significant = significant || digit != 0;
      if (!significant) {
        // A zero between the point and the first significant digit moves the value down.
        if (afterPoint) --mantissa.intDigits;
      } else {
        if (!afterPoint) ++mantissa.intDigits;
        if (mantissa.keptDigits < kKeptDigits) {
          mantissa.kept = mantissa.kept * 10 + static_cast<std::uint64_t>(digit);
          ++mantissa.keptDigits;
        }
      }
    } else {
      return mantissa;
    }
    cursor.skip();
  }
}

bool takeExponentLetter(Cursor& cursor) {
  return cursor.take('E') || cursor.take('e') || cursor.take('D') || cursor.take('d');
}

// The exponent after its letter: optional sign, digits, magnitude capped; no digits is 0.
int readExponent(Cursor& cursor) {
  const bool negative = cursor.take('-');
  if (!negative) cursor.take('+');
  int magnitude = 0;
  while (isDigit(cursor.peek())) {
    magnitude = std::min(magnitude * 10 + (*cursor.peek() - '0'), kExponentCap);
    cursor.skip();
  }
  return negative ? -magnitude : magnitude;
}

// kept x 10^scale. The power is past the extended range only for the smallest values, which
// are divided down in two steps so that they come out as the tiny numbers they are.
Extended scaleByPowerOfTen(std::uint64_t kept, std::int64_t scale) {
  const Extended value{kept};
  if (scale >= 0) return value * powerOfTen(static_cast<int>(scale));
  if (-scale <= kLargestFinitePower) return value / powerOfTen(static_cast<int>(-scale));
  const auto excess = static_cast<int>(-scale - kLargestFinitePower);
  return value / powerOfTen(excess) / powerOfTen(kLargestFinitePower);
}

Extended readDecimalNumber(Cursor& cursor) {
  const bool negative = cursor.take('-');
  if (!negative) cursor.take('+');
  const Mantissa mantissa = readMantissa(cursor);
  const int exponent = takeExponentLetter(cursor) ? readExponent(cursor) : 0;

  Extended magnitude = 0;
  if (mantissa.keptDigits > 0) {
    const std::int64_t decimalExponent = mantissa.intDigits + exponent;
    if (decimalExponent >= kLargeExponent) {
      magnitude = kLargeValue;
    } else if (decimalExponent > kSmallExponent) {
      magnitude = scaleByPowerOfTen(mantissa.kept, decimalExponent - mantissa.keptDigits);
    }
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace

Extended parseNumber(std::string_view codes) {
  Cursor cursor(codes);
  skipLeadingSpace(cursor);
  if (cursor.take('&')) return readAmpersandNumber(cursor);
  return readDecimalNumber(cursor);
}

}  // namespace console
