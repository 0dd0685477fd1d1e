// formatNumber over arbitrary 32-bit patterns. Properties:
// - an infinity or a NaN gives no text; any other value gives 3 to 14 characters: a sign
//   position (blank, or minus for a value below zero), the number, one blank;
// - the number is digits with at most one point, or that and E with a signed exponent; at most
//   7 significant digits, and no trailing zero after a point;
// - read back with parseNumber the text gives the value to within the rounding to 7
//   significant digits, and a whole number below 10^7 comes back exactly, without point or E.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/parse_number.h"
#include "console/text_screen.h"
#include "format_number_checks.h"
#include "fuzz_check.h"
#include "support/exact_extended.h"

namespace {

using console::Extended;
using namespace support::literals;

// Half a unit in the 7th significant digit, relative to the value, with room for the rounding
// of the 18-digit scaling.
const Extended kRelativeRounding = 5.000001e-7_x;

void checkShape(std::string_view text, float value) {
  FUZZ_CHECK(text.size() >= 3 && text.size() <= 14, "%g gives %zu characters",
             static_cast<double>(value), text.size());
  FUZZ_CHECK(text.back() == ' ', "%g does not end with a blank", static_cast<double>(value));
  const char sign = value < 0 ? '-' : ' ';
  FUZZ_CHECK(text.front() == sign, "%g starts with '%c'", static_cast<double>(value), text[0]);

  const std::string_view body = text.substr(1, text.size() - 2);
  const std::size_t letter = body.find('E');
  const std::string_view mantissa = body.substr(0, letter);
  FUZZ_CHECK(!mantissa.empty() && mantissa.find_first_not_of("0123456789.") == std::string::npos,
             "'%s' has a bad mantissa", std::string(text).c_str());
  const std::size_t point = mantissa.find('.');
  FUZZ_CHECK(point == std::string_view::npos || mantissa.find('.', point + 1) == std::string::npos,
             "'%s' has two points", std::string(text).c_str());
  if (point != std::string_view::npos) {
    FUZZ_CHECK(mantissa.back() != '0' && mantissa.back() != '.', "'%s' ends its fraction badly",
               std::string(text).c_str());
  }
  std::size_t significant = 0;
  bool started = false;
  for (const char c : mantissa) {
    if (c == '.') continue;
    started = started || c != '0';
    if (started) ++significant;
  }
  // A whole number keeps its zeros before the point; only digits up to the last nonzero one
  // count then.
  if (point == std::string_view::npos) {
    const std::size_t lastNonzero = mantissa.find_last_not_of('0');
    const std::size_t firstNonzero = mantissa.find_first_not_of('0');
    significant = lastNonzero == std::string_view::npos ? 0 : lastNonzero - firstNonzero + 1;
  }
  FUZZ_CHECK(significant <= 7, "'%s' shows %zu significant digits", std::string(text).c_str(),
             significant);
  if (letter != std::string_view::npos) {
    const std::string_view exponent = body.substr(letter + 1);
    FUZZ_CHECK(exponent.size() >= 2 && (exponent[0] == '+' || exponent[0] == '-') &&
                   exponent.find_first_not_of("0123456789", 1) == std::string_view::npos &&
                   exponent[1] != '0',
               "'%s' has a bad exponent", std::string(text).c_str());
  }
}

void checkReadBack(std::string_view text, float value) {
  const Extended read = console::parseNumber(text);
  const Extended original = value;
  FUZZ_CHECK(abs(read - original) <= kRelativeRounding * abs(original),
             "'%s' reads back as %.12g, %.12g was printed", std::string(text).c_str(),
             static_cast<double>(read), static_cast<double>(value));
  if (std::fabs(value) < 1e7f && value == std::floor(value)) {
    FUZZ_CHECK(read == original && text.find_first_of(".E") == std::string_view::npos,
               "the whole number %.0f prints as '%s'", static_cast<double>(value),
               std::string(text).c_str());
  }
}

}  // namespace

std::string checkedFormat(std::uint32_t pattern) {
  float value;
  std::memcpy(&value, &pattern, sizeof value);

  std::string text = console::formatNumber(value);
  if (!std::isfinite(value)) {
    FUZZ_CHECK(text.empty(), "pattern %08x prints as '%s'", pattern, text.c_str());
    return text;
  }
  checkShape(text, value);
  checkReadBack(text, value);
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t pattern = 0;
  std::memcpy(&pattern, bytes, size < sizeof pattern ? size : sizeof pattern);
  checkedFormat(pattern);
  return 0;
}
