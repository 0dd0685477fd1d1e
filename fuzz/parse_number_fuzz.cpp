// parseNumber over arbitrary texts. Properties:
// - it never throws and never gives a NaN, and the same text always gives the same bits;
// - a decimal number is read as far as the rules say and its value is the correctly rounded
//   value of the digits read, to the 18 kept digits and the rounding of the powers
//   of ten; a decimal exponent of 4933 or more gives 2^127, of -4933 or less 0;
// - an "&" number is the 16-bit value its digits make, read as signed, or 0 past 16 bits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/parse_number.h"
#include "fuzz_check.h"
#include "support/exact_extended.h"

namespace {

using console::Extended;
using namespace support::literals;

const Extended kRelativeTolerance = 1e-16_x;
const Extended kLargeValue = 0x1p127_x;
// Below this the format's gradual underflow takes digits away.
const Extended kSmallestChecked = 1e-4900_x;

bool sameBits(Extended a, Extended b) {
  return a.signAndExponent() == b.signAndExponent() && a.significand() == b.significand();
}

// A value for a message: its nearest double and its fields.
std::string shown(Extended value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

struct Decimal {
  bool negative = false;
  std::string digits;                // significant digits, leading zeros dropped
  std::int64_t decimalExponent = 0;  // the value is 0.digits x 10^decimalExponent
};

bool isDigit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// The decimal number at the start of `text` (leading space already skipped), read by the rules
// the number reader follows, character by character.
Decimal readDecimal(std::string_view text) {
  Decimal number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    number.negative = text[at] == '-';
    ++at;
  }
  bool afterPoint = false;
  std::int64_t digitsBeforePoint = 0;
  std::int64_t zerosAfterPoint = 0;  // between the point and the first significant digit
  for (;; ++at) {
    if (at < text.size() && text[at] == '.' && !afterPoint) {
      afterPoint = true;
    } else if (isDigit(text, at)) {
      if (number.digits.empty() && text[at] == '0') {
        if (afterPoint) ++zerosAfterPoint;
        continue;
      }
      number.digits += text[at];
      if (!afterPoint) ++digitsBeforePoint;
    } else {
      break;
    }
  }
  std::int64_t exponent = 0;
  if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    for (; isDigit(text, at); ++at)
      exponent = std::min<std::int64_t>(exponent * 10 + (text[at] - '0'), 9999);
    if (negativeExponent) exponent = -exponent;
  }
  const std::int64_t places = digitsBeforePoint > 0 ? digitsBeforePoint : -zerosAfterPoint;
  number.decimalExponent = places + exponent;
  return number;
}

std::optional<int> digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return std::nullopt;
}

// The "&" number after the "&".
Extended readAmpersand(std::string_view text) {
  int base = 8;
  std::size_t at = 0;
  if (!text.empty()) {
    switch (text[0]) {
      case 'H':
      case 'h':
        base = 16, at = 1;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        at = 1;
        break;
      case 'B':
      case 'b':
        base = 2, at = 1;
        break;
    }
  }
  long value = 0;
  bool anyDigit = false;
  for (; at < text.size(); ++at) {
    const auto digit = digitValue(text[at]);
    if (!digit || *digit >= base) break;
    value = value * base + *digit;
    if (value > 65535) return 0;
    anyDigit = true;
  }
  if (!anyDigit) return 0;
  return value >= 32768 ? value - 65536 : value;
}

void checkDecimal(std::string_view text, Extended value) {
  const Decimal number = readDecimal(text);
  if (number.digits.empty()) {
    FUZZ_CHECK(value == 0, "no digits, yet the value %s", shown(value).c_str());
    return;
  }
  FUZZ_CHECK(value.signBit() == number.negative, "the sign of %s is wrong", shown(value).c_str());
  const Extended magnitude = abs(value);
  if (number.decimalExponent >= 4933) {
    FUZZ_CHECK(magnitude == kLargeValue, "decimal exponent %lld gives %s, not 2^127",
               static_cast<long long>(number.decimalExponent), shown(magnitude).c_str());
    return;
  }
  if (number.decimalExponent <= -4933) {
    FUZZ_CHECK(magnitude == 0, "decimal exponent %lld gives %s, not 0",
               static_cast<long long>(number.decimalExponent), shown(magnitude).c_str());
    return;
  }
  const std::string exact = "0." + number.digits + "e" + std::to_string(number.decimalExponent);
  const Extended expected = support::nearestExtended(exact);
  if (expected < kSmallestChecked) return;
  FUZZ_CHECK(magnitude.isFinite(), "0.%.40s... x 10^%lld read as %s", number.digits.c_str(),
             static_cast<long long>(number.decimalExponent), shown(magnitude).c_str());
  FUZZ_CHECK(abs(magnitude - expected) <= kRelativeTolerance * expected,
             "0.%.40s... x 10^%lld read as %s, not %s", number.digits.c_str(),
             static_cast<long long>(number.decimalExponent), shown(magnitude).c_str(),
             shown(expected).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const Extended value = console::parseNumber(text);
  FUZZ_CHECK(!value.isNaN(), "a NaN");
  FUZZ_CHECK(sameBits(value, console::parseNumber(text)), "two readings differ");

  const std::size_t start = text.find_first_not_of(" \t\n");
  const std::string_view number = start == std::string_view::npos ? "" : text.substr(start);
  if (!number.empty() && number[0] == '&') {
    const Extended expected = readAmpersand(number.substr(1));
    FUZZ_CHECK(value == expected, "&-number read as %s, not %s", shown(value).c_str(),
               shown(expected).c_str());
  } else {
    checkDecimal(number, value);
  }
  return 0;
}
