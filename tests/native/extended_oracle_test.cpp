// The extended format of our own against the x86's own (long double) on millions of operands
// biased to the edges of both, bit for bit: the results, the NaNs that invalid operations and
// NaN operands give, the roundings to float and double, and the console's number steps built
// on them. Where long double is some other format there is nothing to compare with.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "console/clock.h"
#include "console/parse_number.h"
#include "console/power_of_ten.h"
#include "console/random.h"
#include "console/real.h"
#include "console/text_screen.h"
#include "native/long_double_reference.h"
#include "support/run_error_of.h"

#ifndef NUMERANDIA_ORACLE_CASES
// A count given on the compiler's command line takes precedence over this one. The slower tests
// run a tenth or a quarter of it, so a very small count leaves them few cases or none.
#define NUMERANDIA_ORACLE_CASES 3'000'000
#endif

namespace console {
namespace {

using reference::fromHardware;
using reference::toHardware;

constexpr int kCases = NUMERANDIA_ORACLE_CASES;
constexpr int kShownMismatches = 5;

// Stricter than ==, which takes +0 and -0 as equal and finds a NaN unequal even to itself. Here
// the sign of a zero and the payload of a NaN must agree too.
bool sameBits(Extended a, Extended b) {
  return a.signAndExponent() == b.signAndExponent() && a.significand() == b.significand();
}

// Operands for the comparisons: every kind of value, most of them near an edge of the format
// (either end of the exponents, the subnormals, the edges of float and double, 2^63 and 2^64),
// with significands whose bits make ties and carries likely, and pairs chosen so that sums
// cancel or tie at the 64th bit and products and quotients land at either end.
class Operands {
 public:
  // Each test passes its own fixed seed, so a mismatch comes back on the next run. Adding or
  // reordering draws changes every operand after them.
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  // Of 32 draws, 24 give a normal number from exponentField(), two a subnormal, two a small whole
  // number or fraction, and one each a zero, an infinity, a NaN and a value near the top of the
  // 64-bit whole numbers.
  Extended next() {
    const bool negative = below(2) == 0;
    switch (below(32)) {
      case 0:
      case 1:
        // significand() has bit 63 set, so a shift by 1 to 63 clears that bit but never reaches 0;
        // with exponent field 0 that makes a subnormal. A shift by 63 leaves 1, the smallest one.
        return Extended::fromBits(sign(negative), significand() >> (1 + below(63)));  // subnormal
      case 2:
        return negative ? -Extended{} : Extended{};
      case 3:
        return negative ? -Extended::infinity() : Extended::infinity();
      case 4:
        return nan(negative);
      case 5:
      case 6:
        // Dividing by 1, 2 or 4 is exact and gives ties for the rounding to whole numbers: 10 / 4
        // is 2.5.
        return Extended{static_cast<std::int16_t>(random_())} / (1 << below(3));  // halves too
      case 7:
        // Whole numbers at the limits of the 64-bit types: 2^64 - 1 less 2^63 is 2^63 - 1, the
        // largest signed one.
        return Extended{~std::uint64_t{0} - below(4)} - below(3) * (std::uint64_t{1} << 63);
      default:
        return finite(negative, exponentField());
    }
  }

  std::pair<Extended, Extended> pair() {
    const Extended a = next();
    // Two NaNs meet in only about one of a thousand independent pairs, so half of the NaNs get a
    // second one here; this tests which operand's payload the result takes.
    if (a.isNaN() && below(2) == 0) return {a, below(2) == 0 ? -a : nan(below(2) == 0)};
    // Three pairs in five stay independent. The rest derive the second operand from the first
    // one's exponent, which zeros, infinities and NaNs cannot usefully supply.
    if (below(5) < 3 || !a.isFinite() || a.isZero()) return {a, next()};
    const bool negative = below(2) == 0;
    const int field = a.exponentField();
    switch (below(6)) {
      case 0:
        return {a, finite(negative, field)};  // sums that cancel
      case 1:
        // Equal magnitudes give an exact zero, whose sign must match as well, or an exact
        // doubling, and a quotient of 1 or -1.
        return {a, below(2) == 0 ? a : -a};
      case 2:  // a tie or near tie at the 64th bit of a sum
        // The second exponent lies 62 to 67 below the first. The first operand's last bit weighs
        // 2^-63 of its leading bit, so a power of two 64 below is exactly half of that last bit: a
        // tie.
        return {a, finite(negative, field - 62 - below(6), below(2) == 0)};
      case 3:  // products and quotients near the top and bottom of the exponents
        // A product's field is the sum of both fields less the bias: 49149 - 16383 = 32766, the
        // largest finite one. The spread then moves it to either side of overflow.
        return {a, finite(negative, 49149 - field + spread())};
      case 4:
        // Here the fields add up to 16383, so the product's field comes out near 0, where results
        // turn subnormal and then vanish.
        return {a, finite(negative, 16383 - field + spread())};
      default:
        // A quotient's field is the difference of the fields plus the bias: a second field 16383
        // higher brings it to 0, one 16383 lower to 32766.
        return {a, finite(negative, field + (below(2) == 0 ? 16383 : -16383) + spread())};
    }
  }

  std::uint32_t bits32() { return static_cast<std::uint32_t>(random_()); }
  std::uint64_t bits64() { return random_(); }
  // n must be positive; the result runs from 0 to n - 1.
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

 private:
  static std::uint16_t sign(bool negative) { return negative ? Extended::kSignBit : 0; }

  // From -70 to 70, more than the 64 bits of the significand, so that results cross the whole
  // subnormal range and not just its upper edge.
  int spread() { return below(141) - 70; }

  Extended finite(bool negative, int field, bool powerOfTwo = false) {
    // The fields that pair() computes can fall outside the normal range. Field 0 belongs to zeros
    // and subnormals and 32767 to infinities and NaNs, so such a request becomes a signed zero.
    if (field < 1 || field > 32766) return Extended::fromBits(sign(negative), 0);
    return Extended::fromBits(static_cast<std::uint16_t>(sign(negative) | field),
                              powerOfTwo ? Extended::kIntegerBit : significand());
  }

  Extended nan(bool negative) {
    // The shift by 2 to 63 leaves bits 62 and 63 clear, so without the quiet bit this is a
    // signaling NaN. An empty payload always gets the quiet bit, since the integer bit alone would
    // encode an infinity.
    std::uint64_t payload = random_() >> (2 + below(62));
    if (payload == 0 || below(2) == 0) payload |= Extended::kQuietBit;
    return Extended::fromBits(sign(negative) | Extended::kExponentField,
                              Extended::kIntegerBit | payload);
  }

  std::uint64_t significand() {
    const std::uint64_t bits = random_();
    const int k = below(64);
    std::uint64_t value = 0;
    switch (below(8)) {
      case 0:
        value = 0;
        break;
      case 1:
        // All ones: the least rounding up carries through the whole significand into the exponent.
        value = ~std::uint64_t{0};
        break;
      case 2:
        value = std::uint64_t{1} << k;
        break;
      case 3:
        value = bits >> k << k;  // few bits below the top: exact halves and ties
        break;
      case 4:
        // A run of ones at the bottom, along which a carry travels up to k places.
        value = bits | ((std::uint64_t{1} << k) - 1);
        break;
      case 5:
        // 64 - 40 = 24 bits remain, as many as a float's significand holds; the shift by 11 below
        // leaves a double's 53.
        value = bits << 40;  // a float's bits
        break;
      case 6:
        value = bits << 11;  // a double's bits
        break;
      default:
        value = bits;
        break;
    }
    // Normal numbers in this format store their leading bit explicitly, so it must be set whatever
    // pattern was chosen.
    return value | Extended::kIntegerBit;
  }

  int exponentField() {
    constexpr int kBias = Extended::kExponentBias;
    switch (below(7)) {
      case 0:
        return 1 + below(32766);
      case 1:
        return kBias - 70 + below(141);  // around 1, 2^63 and 2^64
      case 2:
        return 1 + below(80);
      case 3:
        return 32766 - below(80);
      case 4:
        // Exponents -150 to -121 take in float's smallest subnormal, 2^-149, half of it, and its
        // smallest normal, 2^-126; 120 to 129 pass its largest exponent, 127.
        return kBias + (below(2) == 0 ? -150 + below(30) : 120 + below(10));  // float's edges
      case 5:
        // Likewise -1075 to -1016 around 2^-1074 and 2^-1022, and 1015 to 1029 around the largest
        // exponent, 1023.
        return kBias + (below(2) == 0 ? -1075 + below(60) : 1015 + below(15));  // double's
      default:
        return kBias - 8 + below(17);
    }
  }

  std::mt19937_64 random_;
};

class ExtendedOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so no comparison is made against a long
    // double of another format.
    if (!reference::kHardwareExtended) {
      GTEST_SKIP() << "long double is not the 80-bit extended format here: no oracle";
    }
  }

  // Counts a mismatch and shows the first few.
  void mismatch(const std::string& what) {
    // Later mismatches are only counted, so a broken operation does not flood the log with
    // millions of lines. Each test has its own fixture and so starts from 0.
    if (++mismatches_ <= kShownMismatches) ADD_FAILURE() << what;
  }
  void expectNoMismatch(const char* operation, int cases) {
    EXPECT_EQ(mismatches_, 0) << operation << ": mismatches in " << cases << " cases";
  }

  using Binary = std::function<Extended(Extended, Extended)>;
  using HardwareBinary = std::function<long double(long double, long double)>;

  // Both sides get the same operands: ours directly, the hardware's converted to long double and
  // its result converted back, so that the bits can be compared in one format.
  void compareBinary(const char* name, std::uint64_t seed, const Binary& ours,
                     const HardwareBinary& hardware) {
    Operands operands(seed);
    for (int i = 0; i < kCases; ++i) {
      const auto [a, b] = operands.pair();
      const Extended mine = ours(a, b);
      const Extended theirs = fromHardware(hardware(toHardware(a), toHardware(b)));
      if (!sameBits(mine, theirs)) mismatch(describe(name, a, b, mine, theirs));
    }
    expectNoMismatch(name, kCases);
  }

  // Tests of a single operand pass it as both a and b.
  static std::string describe(const char* name, Extended a, Extended b, Extended mine,
                              Extended theirs) {
    return testing::PrintToString(a) + " " + name + " " + testing::PrintToString(b) + " gives " +
           testing::PrintToString(mine) + ", the hardware " + testing::PrintToString(theirs);
  }

  int mismatches_ = 0;
  PendingError pending_;
};

TEST_F(ExtendedOracleTest, Sum) {
  compareBinary("+", 1, std::plus<Extended>(), std::plus<long double>());
}

TEST_F(ExtendedOracleTest, Difference) {
  compareBinary("-", 2, std::minus<Extended>(), std::minus<long double>());
}

TEST_F(ExtendedOracleTest, Product) {
  compareBinary("*", 3, std::multiplies<Extended>(), std::multiplies<long double>());
}

TEST_F(ExtendedOracleTest, Quotient) {
  compareBinary("/", 4, std::divides<Extended>(), std::divides<long double>());
}

TEST_F(ExtendedOracleTest, Comparisons) {
  Operands operands(5);
  for (int i = 0; i < kCases; ++i) {
    const auto [a, b] = operands.pair();
    const long double x = toHardware(a), y = toHardware(b);
    // With a NaN on either side only != may hold, and +0 must equal -0. All six operators are
    // checked, since none of them need agree with the others by itself.
    const bool mine[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
    const bool theirs[] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
    // There are no numeric results to show here, so the operands take their place in the message.
    if (std::memcmp(mine, theirs, sizeof mine) != 0) mismatch(describe("<=>", a, b, a, b));
  }
  expectNoMismatch("comparisons", kCases);
}

TEST_F(ExtendedOracleTest, FloorAndNearestWhole) {
  Operands operands(6);
  for (int i = 0; i < kCases; ++i) {
    const Extended x = operands.next();
    const long double hardware = toHardware(x);
    const Extended floors[] = {floorOf(x), fromHardware(std::floor(hardware))};
    // std::nearbyint follows the current rounding mode, by default to the nearest even: 2.5 gives
    // 2. For -0.5 the floor is -1 and the nearest whole value -0, sign included.
    const Extended nearest[] = {roundToIntegral(x, Rounding::nearestEven),
                                fromHardware(std::nearbyint(hardware))};
    if (!sameBits(floors[0], floors[1])) mismatch(describe("floor", x, x, floors[0], floors[1]));
    if (!sameBits(nearest[0], nearest[1])) {
      mismatch(describe("nearest", x, x, nearest[0], nearest[1]));
    }
  }
  expectNoMismatch("floorOf and the nearest whole value", kCases);
}

TEST_F(ExtendedOracleTest, RoundingToFloatAndDouble) {
  Operands operands(7);
  for (int i = 0; i < kCases; ++i) {
    const Extended x = operands.next();
    const long double hardware = toHardware(x);
    // Compared as bit patterns, so that NaN payloads and the signs of zeros count.
    const auto single = std::bit_cast<std::uint32_t>(static_cast<float>(x));
    const auto hardwareSingle = std::bit_cast<std::uint32_t>(static_cast<float>(hardware));
    const auto wide = std::bit_cast<std::uint64_t>(static_cast<double>(x));
    const auto hardwareWide = std::bit_cast<std::uint64_t>(static_cast<double>(hardware));
    if (single != hardwareSingle || wide != hardwareWide) {
      mismatch(testing::PrintToString(x) + " to float " + std::to_string(single) + " and " +
               std::to_string(hardwareSingle) + ", to double " + std::to_string(wide) + " and " +
               std::to_string(hardwareWide));
    }
  }
  expectNoMismatch("rounding to float and double", kCases);
}

TEST_F(ExtendedOracleTest, FromFloatAndDouble) {
  Operands operands(8);
  for (int i = 0; i < kCases; ++i) {
    // Uniform patterns, and as many again among the subnormals and the small exponents.
    std::uint32_t single = operands.bits32();
    std::uint64_t wide = operands.bits64();
    if (i % 2 != 0) {
      // Keeps the sign, the 23 fraction bits and the low 3 exponent bits: one float in 8 is
      // subnormal instead of one in 256. The double's mask keeps 2 exponent bits, for one in 4.
      single &= 0x83FF'FFFFu;
      wide &= 0x803F'FFFF'FFFF'FFFFu;
    }
    const float f = std::bit_cast<float>(single);
    const double d = std::bit_cast<double>(wide);
    const Extended mine[] = {Extended{f}, Extended{d}};
    const Extended theirs[] = {fromHardware(static_cast<long double>(f)),
                               fromHardware(static_cast<long double>(d))};
    for (int j = 0; j < 2; ++j) {
      if (!sameBits(mine[j], theirs[j]))
        mismatch(describe("from", mine[j], mine[j], mine[j], theirs[j]));
    }
  }
  expectNoMismatch("from float and double", kCases);
}

TEST_F(ExtendedOracleTest, FromAndToWholeNumbers) {
  Operands operands(9);
  for (int i = 0; i < kCases; ++i) {
    // The random shift gives whole numbers of every length from 64 bits down, instead of nearly
    // all large ones.
    std::uint64_t bits = operands.bits64() >> operands.below(64);
    if (i % 4 == 0) bits = ~bits;  // near 2^64 and -1
    const auto check = [&](auto whole) {
      const Extended mine{whole};
      const Extended theirs = fromHardware(static_cast<long double>(whole));
      if (!sameBits(mine, theirs)) mismatch(describe("from whole", mine, mine, mine, theirs));
      // The 64-bit significand holds each of these types exactly, so the way back must lose
      // nothing.
      if (static_cast<decltype(whole)>(mine) != whole) mismatch("back to the whole number");
    };
    check(static_cast<std::int16_t>(bits));
    check(static_cast<std::int32_t>(bits));
    check(static_cast<std::uint32_t>(bits));
    check(static_cast<std::int64_t>(bits));
    check(bits);
    // Truncation of a value with a fraction, as the C++ conversion does.
    const Extended x = operands.next();
    const long double hardware = toHardware(x);
    // Converting a value outside the target type is undefined in C++, so the range test must come
    // before both casts.
    if (x.isFinite() && std::fabs(hardware) < 0x1p63L &&
        static_cast<std::int64_t>(x) != static_cast<std::int64_t>(hardware)) {
      mismatch(testing::PrintToString(x) + " truncated");
    }
  }
  expectNoMismatch("whole numbers", kCases);
}

// The store and roundToWhole raise their run errors by throwing, so they get fewer cases;
// overflowsWhenStored and the rounding to float beneath them got all of theirs above.
TEST_F(ExtendedOracleTest, StoreAndRoundToWhole) {
  Operands operands(10);
  for (int i = 0; i < kCases / 10; ++i) {
    Extended x = operands.next();
    // Zeros and subnormals are left alone: their significand lacks the integer bit that a normal
    // exponent requires.
    if (i % 2 == 0 && x.isFinite() &&
        x.exponentField() != 0) {  // near the store limit and near 32768
      // The first field gives magnitudes from 2^127 up to 2^128, where float ends; the second from
      // 32768 up to 65536, where -32768.5 still rounds to the even -32768 and fits but 32768 does
      // not.
      const int field = i % 4 == 0 ? 16383 + 127 : 16383 + 15;
      x = Extended::fromBits(static_cast<std::uint16_t>((x.signAndExponent() & 0x8000) | field),
                             x.significand());
    }
    const long double hardware = toHardware(x);

    float stored = 0;
    const int storeError = support::runErrorOf([&] { stored = storeReal(x, pending_); });
    // NaN must be asked about first: it would fail the comparison with the limit and pass for a
    // value that can be stored.
    const int expectedStoreError = std::isnan(hardware) ? kIllegalFunctionCall
                                   : std::fabs(hardware) >= reference::kStoreLimit ? kOverflow
                                                                                   : 0;
    if (storeError != expectedStoreError ||
        (storeError == 0 && std::bit_cast<std::uint32_t>(stored) !=
                                std::bit_cast<std::uint32_t>(static_cast<float>(hardware)))) {
      mismatch(testing::PrintToString(x) + " stored: run error " + std::to_string(storeError));
    }

    Whole whole = 0;
    const int wholeError = support::runErrorOf([&] { whole = roundToWhole(x, pending_); });
    const long double nearest = std::nearbyint(hardware);
    // A NaN fails both comparisons and so counts as not fitting, which makes overflow its expected
    // error.
    const bool fits = nearest >= -32768 && nearest <= 32767;
    if (wholeError != (fits ? 0 : kOverflow) || (fits && whole != static_cast<Whole>(nearest))) {
      mismatch(testing::PrintToString(x) + " to a whole number: run error " +
               std::to_string(wholeError) + ", " + std::to_string(whole));
    }
  }
  expectNoMismatch("storeReal and roundToWhole", kCases / 10);
}

TEST_F(ExtendedOracleTest, EveryPowerOfTen) {
  // 10^4932 is the last power with a finite value in this format; the rest of the range compares
  // what both sides give beyond it.
  for (int n = 0; n <= 8191; ++n) {
    const Extended theirs = fromHardware(reference::powerOfTen(n));
    if (!sameBits(powerOfTen(n), theirs)) mismatch("10^" + std::to_string(n));
  }
  expectNoMismatch("powers of ten", 8192);
}

TEST_F(ExtendedOracleTest, NumberReading) {
  Operands operands(11);
  for (int i = 0; i < kCases / 4; ++i) {
    // The remainder is taken before the shift, so the number stays below 10^18 and the shift
    // varies its length.
    const std::uint64_t kept =
        operands.bits64() % 1'000'000'000'000'000'000 >> operands.below(60);  // up to 18 digits
    const int digits = kept == 0 ? 0 : static_cast<int>(std::to_string(kept).size());
    // Even cases reach past both ends of the format's decimal range, odd ones stay among everyday
    // scales.
    const int scale = i % 2 == 0 ? operands.below(10'001) - 5'000 : operands.below(81) - 40;
    const std::string text = std::to_string(kept) + "E" + std::to_string(scale);
    const Extended mine = parseNumber(text);
    const Extended theirs = fromHardware(reference::scaledReading(kept, digits, scale));
    if (!sameBits(mine, theirs))
      mismatch("'" + text + "' reads as " + testing::PrintToString(mine));
  }
  expectNoMismatch("parseNumber", kCases / 4);
}

// The printed form's digits and exponent: "-1.234568E+7 " is 1234568 and 8 (0.1234568 x 10^8).
reference::ShownDigits digitsOf(const std::string& printed) {
  // Drops the sign's place in front and the blank at the end.
  const std::string body = printed.substr(1, printed.size() - 2);
  const std::size_t letter = body.find('E');
  const std::string mantissa = body.substr(0, letter);
  int exponent = letter == std::string::npos ? 0 : std::stoi(body.substr(letter + 1));
  const std::size_t point = mantissa.find('.');
  const std::string whole = mantissa.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
  std::string digits = whole + fraction;
  // The point moves to the front of the digits: 1.234568 with E+7 becomes 0.1234568 with exponent
  // 8.
  exponent += static_cast<int>(whole.size());
  // Leading zeros lower the exponent: 0.05 has digits 005 and exponent 1, which become 5 and -1.
  // At least one digit must not be 0, or substr would throw; the caller skips the value 0.
  const std::size_t first = digits.find_first_not_of('0');
  exponent -= static_cast<int>(first);
  digits = digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

TEST_F(ExtendedOracleTest, NumberPrinting) {
  Operands operands(12);
  for (int i = 0; i < kCases / 4; ++i) {
    float value = std::bit_cast<float>(operands.bits32());
    if (i % 2 == 0) {  // a value near a power of ten or a half of the 7th digit
      const float near = std::pow(10.0f, static_cast<float>(operands.below(77) - 38));
      // 5e-7 is half a unit of the 7th digit of 1.000000. The value is the power itself, or that
      // half or a whole unit above it, then a few float steps aside, where the printed digits are
      // about to change.
      value = std::nextafter(near * (1 + 5e-7f * static_cast<float>(operands.below(3))),
                             operands.below(2) == 0 ? 0.0f : 1e38f);
      for (int steps = operands.below(4); steps > 0; --steps) value = std::nextafter(value, 0.0f);
    }
    // Random bit patterns include NaNs, infinities and zeros, which have no digits to compare.
    if (!std::isfinite(value) || value == 0) continue;
    const std::string printed = formatNumber(value);
    if (!(digitsOf(printed) == reference::shownDigits(value))) {
      mismatch(std::to_string(value) + " prints as '" + printed + "'");
    }
  }
  expectNoMismatch("formatNumber", kCases / 4);
}

TEST_F(ExtendedOracleTest, ClockReadingsAndRandomFractions) {
  constexpr std::uint32_t kTicksPerDay = 1573040;
  Operands operands(13);
  const auto checkTicks = [&](std::uint32_t ticks) {
    // The factor is a double widened to long double. With an L suffix it would keep more bits and
    // the products would differ in their last places.
    const long double theirs = static_cast<long double>(ticks) * 0.05492549321979919;
    if (!sameBits(clockSecondsFromTicks(ticks), fromHardware(theirs))) {
      mismatch("the clock at tick " + std::to_string(ticks));
    }
  };
  for (std::uint32_t ticks = 0; ticks <= kTicksPerDay; ++ticks) checkTicks(ticks);
  // Counts drawn from all 32 bits, mostly far beyond a day, make the product round where small
  // counts may not.
  for (int i = 0; i < kCases / 4; ++i) checkTicks(operands.bits32());
  for (int i = 0; i < kCases / 4; ++i) {
    RandomSequence sequence(operands.bits32());
    const Extended fraction = sequence.next();
    // The state is read after next() has advanced it. Its lowest bit is dropped and the rest
    // scaled by 2^-31: a state of 6 gives 3 x 2^-31.
    const long double theirs = static_cast<long double>(sequence.state() >> 1) * 0x1p-31L;
    if (!sameBits(fraction, fromHardware(theirs))) mismatch("the fraction of a random state");
  }
  expectNoMismatch("clock readings and random fractions", kTicksPerDay + kCases / 2);
}

}  // namespace
}  // namespace console
