/*
 * Checks how extended values are stored as floats, divided, floored, rounded to 16-bit whole
 * numbers and used to select a branch. The fixture hands one pending error to each wrapped call
 * that can fault, so a fault noted by a division waits there until a store, a rounding or a check
 * raises it as a run error. runErrorOf runs a piece of code and gives the code of the error
 * raised, or 0 for none.
 */
#include "console/real.h"

#include <gtest/gtest.h>

#include "support/exact_extended.h"
#include "support/run_error_of.h"

#include <cfloat>

namespace console {
namespace {

using namespace support::literals;

constexpr Extended kInfinity = Extended::infinity();
constexpr Extended kNaN = Extended::defaultNaN();
// Half way between the largest float and 2^128, and the extended value just below it.
const Extended kOverflowStart = 0x1p128_x - 0x1p103_x;
// Below 2^128 the 64-bit significand of the extended format steps by 2^64, so this is the very
// next value down.
const Extended kLargestStorable = kOverflowStart - 0x1p64_x;

using support::runErrorOf;

// The arithmetic notes its faults in the run's pending error, which the fixture holds; a test
// ends with none left noted.
class RealTest : public ::testing::Test {
 protected:
  // A test that notes a fault without raising it has to clear it before it ends.
  void TearDown() override { EXPECT_EQ(pendingError(), 0) << "a fault was left noted"; }

  // The wrappers name the free functions with console:: because the members of the same name hide
  // them.
  Real storeReal(Extended value) { return console::storeReal(value, pending_); }
  Extended divideReals(Extended dividend, Extended divisor) {
    return console::divideReals(dividend, divisor, pending_);
  }
  Whole roundToWhole(Extended x) { return console::roundToWhole(x, pending_); }
  // Raises the noted fault, if there is one, and leaves none pending; clearPendingError drops it
  // without raising.
  void checkPendingError() { pending_.check(Where::current()); }
  std::uint8_t pendingError() const { return pending_.code(); }
  void clearPendingError() { pending_.take(); }

 private:
  PendingError pending_;
};

// Floats just above 1 step by 2^-23, so 1 + 2^-24 is a tie. 16777217 is 2^24 + 1, half way between
// 16777216 and 16777218, and goes to the even significand. 2^-151 is a quarter of the smallest
// subnormal and goes to 0.
TEST_F(RealTest, StoreRoundsToNearestFloatTiesToEven) {
  struct Case {
    Extended value;
    Real stored;
  } const cases[] = {
      {1.0_x / 3.0_x, 1.0f / 3.0f},
      {1 + 0x1p-24_x, 1.0f},                      // tie, 1 is even
      {1 + 3 * 0x1p-24_x, 1 + 0x1p-22f},          // tie, rounds up to the even neighbour
      {1 + 0x1p-24_x + 0x1p-60_x, 1 + 0x1p-23f},  // just past the tie
      {-(1 + 3 * 0x1p-24_x), -(1 + 0x1p-22f)},
      {16777217.0_x, 16777216.0f},
      {FLT_MAX, FLT_MAX},
      {kLargestStorable, FLT_MAX},
      {-kLargestStorable, -FLT_MAX},
      {0x1p-149_x, 0x1p-149f},  // smallest subnormal
      {0x1p-151_x, 0.0f},       // underflow is no error
      {1e-4000_x, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.value));
    Real stored = 0;
    EXPECT_EQ(runErrorOf([&] { stored = storeReal(c.value); }), 0);
    EXPECT_EQ(stored, c.stored);
  }
}

// The tie at kOverflowStart already overflows: FLT_MAX has an odd significand, so the even
// neighbour is 2^128, which no float holds.
TEST_F(RealTest, StoreOfATooLargeValueIsAnOverflow) {
  const Extended cases[] = {kOverflowStart, -kOverflowStart, 0x1p128_x, 1e51_x,
                            1e4000_x,       kInfinity,       -kInfinity};
  for (const Extended value : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(value));
    EXPECT_EQ(runErrorOf([&] { storeReal(value); }), kOverflow);
    EXPECT_EQ(pendingError(), 0) << "the error raised is no longer pending";
  }
}

TEST_F(RealTest, StoreOfNaNIsAnInvalidOperation) {
  EXPECT_EQ(runErrorOf([&] { storeReal(kNaN); }), kIllegalFunctionCall);
}

// The division itself raises nothing: it notes the fault and returns an infinity or a NaN, and the
// next store raises what was noted.
TEST_F(RealTest, DivisionByZeroIsReportedByTheFollowingStore) {
  struct Case {
    Extended dividend;
  } const cases[] = {{1}, {-1}, {0}, {-0.0_x}, {1e4000_x}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.dividend));
    const Extended quotient = divideReals(c.dividend, 0);
    EXPECT_FALSE(quotient.isFinite());
    EXPECT_EQ(pendingError(), kDivisionByZero);
    // The store of an infinity would be 6, of a NaN 5: the fault noted first wins.
    EXPECT_EQ(runErrorOf([&] { storeReal(quotient); }), kDivisionByZero);
  }
}

// A negative zero divisor counts as zero too.
TEST_F(RealTest, DivisionByZeroIsReportedByTheFollowingCheck) {
  divideReals(7, -0.0_x);
  EXPECT_EQ(runErrorOf([&] { checkPendingError(); }), kDivisionByZero);
  EXPECT_EQ(runErrorOf([&] { checkPendingError(); }), 0) << "reported once only";
}

// 1e39 is too large for a float and 1e9 for 16 bits, so either call alone would be an overflow.
// Each raise also clears the noted fault, so the second division starts afresh.
TEST_F(RealTest, LaterFaultsDoNotReplaceANotedDivisionByZero) {
  divideReals(1, 0);
  EXPECT_EQ(runErrorOf([&] { storeReal(1e39_x); }), kDivisionByZero);
  divideReals(0, 0);
  EXPECT_EQ(runErrorOf([&] { roundToWhole(1e9_x); }), kDivisionByZero);
}

// 1e-8000 lies below the smallest extended value and becomes 0, while 1e8000 lies above the
// largest and is noted as an overflow.
TEST_F(RealTest, DivisionFaultsOtherThanAZeroDivisor) {
  EXPECT_EQ(divideReals(1, 3), 1.0_x / 3.0_x);
  EXPECT_EQ(pendingError(), 0);
  EXPECT_EQ(divideReals(1e-4000_x, 1e4000_x), 0) << "underflow is no fault";
  EXPECT_EQ(pendingError(), 0);
  divideReals(1e4000_x, 1e-4000_x);
  EXPECT_EQ(pendingError(), kOverflow);
  // Without this the overflow, noted first, would hide the fault of the next division.
  clearPendingError();
  divideReals(kInfinity, kInfinity);
  EXPECT_EQ(pendingError(), kDivisionByZero) << "an invalid division";
  clearPendingError();
}

TEST_F(RealTest, FloorIsExactInTheExtendedFormat) {
  struct Case {
    Extended x, floor;
  } const cases[] = {
      {-0.5_x, -1},
      {-3, -3},
      {2.9999_x, 2},
      {3 - 0x1p-62_x, 2},  // not a float, nor a double: only exact flooring gets this right
      {-(3 - 0x1p-62_x), -3},
      {0x1p62_x + 0.5_x, 0x1p62_x},
      {-0x1p62_x - 0.5_x, -0x1p62_x - 1},
      {0x1p63_x, 0x1p63_x},  // from 2^63 on every value is whole already
      {-0x1p63_x - 2, -0x1p63_x - 2},
      {1e4000_x, 1e4000_x},
      {0x1p-16445_x, 0},  // smallest extended subnormal
      {-0x1p-16445_x, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.x));
    EXPECT_EQ(floorOf(c.x), c.floor);
  }
  // Negative zero compares equal to 0, so its sign needs a check of its own.
  EXPECT_TRUE(floorOf(-0.0_x).signBit());
}

// The limits apply to the rounded value: -32768.5 is a tie that goes to -32768 and still fits.
TEST_F(RealTest, RoundToWholeTiesToEven) {
  struct Case {
    Extended x;
    Whole whole;
  } const cases[] = {
      {2.5_x, 2},
      {3.5_x, 4},
      {-2.5_x, -2},
      {0.5_x, 0},
      {-0.5_x, 0},
      {1.5_x, 2},
      {2.4999999_x, 2},
      {2.5_x + 0x1p-62_x, 3},
      {-32768.4_x, -32768},
      {-32768.5_x, -32768},
      {32767.4_x, 32767},
      {32766.5_x, 32766},
      {1079.9999732_x, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.x));
    // A raised error would leave this 0, which some cases expect, so the error code is checked as
    // well.
    Whole whole = 0;
    EXPECT_EQ(runErrorOf([&] { whole = roundToWhole(c.x); }), 0);
    EXPECT_EQ(whole, c.whole);
  }
}

// 32767.5 is a tie whose even neighbour, 32768, is out of range. A NaN is an overflow here, though
// storing one is an illegal function call.
TEST_F(RealTest, RoundToWholeOutsideSixteenBitsIsAnOverflow) {
  const Extended cases[] = {
      32767.5_x, -32768.5_x - 0x1p-40_x, 32768, -32769, 1e10_x, kInfinity, -kInfinity, kNaN};
  for (const Extended x : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(x));
    EXPECT_EQ(runErrorOf([&] { roundToWhole(x); }), kOverflow);
  }
}

// With four branches, 1 to 4 give themselves and any other number gives 0, which stands for no
// branch taken.
TEST_F(RealTest, SelectBranchTakesOnlyListedContinuations) {
  struct Case {
    Whole n;
    int taken;
  } const cases[] = {{1, 1}, {2, 2},  {3, 3},      {4, 4},    {0, 0},
                     {5, 0}, {-1, 0}, {-32768, 0}, {32767, 0}};
  for (const auto& c : cases) EXPECT_EQ(selectBranch(c.n, 4), c.taken) << c.n;
}

}  // namespace
}  // namespace console
