/*
 * Checks the conversions between tick counts, microseconds since midnight and the clock reading in
 * seconds, where one tick lasts 65536 / 1193180 s, about 54925.49 microseconds. Tables of worked
 * values pin the conversions at their edges, and two tests walk through the whole day's ticks to
 * check the boundaries one by one. Whole seconds are taken from the Extended reading, because
 * rounding it to a Real first can move it into the next second.
 */
#include "console/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/real.h"
#include "support/exact_extended.h"
#include "support/exact_number.h"

namespace console {
namespace {

using namespace support::literals;

// 86400 s times 1193180 / 65536 is 1573040.04 ticks, so this tick begins about 2 ms before
// midnight.
constexpr std::uint32_t kTicksPerDay = 1573040;  // the count just before midnight

TEST(ClockTest, OneTickIsTheDoubleNearestToItsLength) {
  // 65536 / 1193180 lies in [2^-5, 2^-4), so its double is a 53-bit M times 2^-57: the nearest
  // M is 2^73 / 1193180 rounded.
  support::BigUnsigned scaled = support::BigUnsigned::powerOf(2, 73);
  // divideBy leaves the quotient in scaled and returns the remainder, so the half-way test below
  // rounds to nearest in whole numbers.
  const std::uint32_t remainder = scaled.divideBy(1193180);
  std::uint64_t nearest = std::stoull(scaled.decimal());
  if (2ull * remainder >= 1193180) ++nearest;
  EXPECT_EQ(clockSecondsFromTicks(1), Extended{nearest} * 0x1p-57_x);
}

TEST(ClockTest, ReadingsAtTickCounts) {
  struct Case {
    std::uint32_t ticks;
    Extended seconds;
    Extended tolerance;
    int wholeSeconds;
  } const cases[] = {
      {0, 0, 0, 0},
      {18, 0.988658877956_x, 1e-12_x, 0},
      {19, 1.04358437118_x, 1e-11_x, 1},  // the first whole second begins here
      {65536, 3599.59712365_x, 1e-8_x, 3599},
      {19663, 1079.9999732_x, 1e-7_x, 1079},
      {kTicksPerDay, 86399.997854_x, 1e-6_x, 86399},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    const Extended reading = clockSecondsFromTicks(c.ticks);
    EXPECT_NEAR(static_cast<double>(reading), static_cast<double>(c.seconds),
                static_cast<double>(c.tolerance));
    EXPECT_EQ(floorOf(reading), c.wholeSeconds);
  }
}

// Tick 19663 reads 1079.9999732 s. Floored as it is, that is second 1079; rounded by storeReal it
// becomes 1080, so a floor taken after storing shows the new second one tick early.
TEST(ClockTest, ReadingIsNotRoundedUntilStored) {
  const Extended reading = clockSecondsFromTicks(19663);
  EXPECT_EQ(floorOf(reading), 1079);
  PendingError pending;
  const Real stored = storeReal(reading, pending);
  EXPECT_EQ(stored, 1080.0f);
  EXPECT_EQ(floorOf(stored), 1080);
}

TEST(ClockTest, TicksAtTimesOfDay) {
  struct Case {
    std::uint64_t micros;
    std::uint32_t ticks;
  } const cases[] = {
      {0, 0},
      {54925, 0},
      {54926, 1},
      {3'600'000'000, 65543},
      {43'200'000'000, 786520},
      {kMicrosPerDay - 1, kTicksPerDay},
  };
  for (const auto& c : cases) EXPECT_EQ(ticksAtMicrosSinceMidnight(c.micros), c.ticks) << c.micros;
  EXPECT_LT(clockSecondsFromTicks(kTicksPerDay), 86400) << "readings stay below a day";
}

// A start between two microseconds is rounded up: tick 1 begins at 54925.49, and at 54925 the
// count is still 0, so the answer is 54926.
TEST(ClockTest, FirstMicrosecondOfATick) {
  struct Case {
    std::uint32_t tick;
    std::uint64_t micros;
  } const cases[] = {
      {0, 0},
      {1, 54926},
      {2, 109851},
      {19, 1043585},
      {65536, 3599597124},
      {786520, 43199998928},
      {kTicksPerDay, 86399997855},
  };
  for (const auto& c : cases) EXPECT_EQ(microsSinceMidnightOfTick(c.tick), c.micros) << c.tick;
}

TEST(ClockTest, EveryTickOfTheDayBeginsWhereItsCountFirstReachesIt) {
  // Starts at 1 because tick 0 begins at 0, where micros - 1 would wrap around.
  for (std::uint32_t tick = 1; tick <= kTicksPerDay; ++tick) {
    const std::uint64_t micros = microsSinceMidnightOfTick(tick);
    ASSERT_EQ(ticksAtMicrosSinceMidnight(micros), tick);
    ASSERT_EQ(ticksAtMicrosSinceMidnight(micros - 1), tick - 1);
  }
  EXPECT_GE(microsSinceMidnightOfTick(kTicksPerDay + 1), kMicrosPerDay) << "the day has no more";
}

// Over the whole day: the tick found begins another whole second of the reading, and every
// tick before it since `ticks` shows the same one; the day's last second ends at midnight.
TEST(ClockTest, TheNextWholeSecondBeginsAtTheTickFound) {
  EXPECT_EQ(kLastTickOfDay, kTicksPerDay);
  std::uint32_t expected = kTicksPerDay + 1;
  // Walking backwards lets one variable hold the answer: expected changes only where tick + 1
  // shows another second. At tick 18 (0.989 s, then 1.044 s) it becomes 19 and stays so down to
  // tick 0.
  for (std::uint32_t tick = kTicksPerDay; tick-- > 0;) {
    const Extended second = floorOf(clockSecondsFromTicks(tick));
    if (floorOf(clockSecondsFromTicks(tick + 1)) != second) expected = tick + 1;
    ASSERT_EQ(firstTickOfNextSecond(tick), expected) << tick;
  }
  EXPECT_EQ(firstTickOfNextSecond(kTicksPerDay), kTicksPerDay + 1);
  EXPECT_EQ(firstTickOfNextSecond(0), 19u);
  EXPECT_EQ(firstTickOfNextSecond(19662), 19664u) << "1079.99997 s is still second 1079";
}

TEST(ClockTest, LargeCountsDoNotOverflow) {
  // tick * 65536 * 10^6 passes 2^64 here; the result itself fits easily.
  EXPECT_EQ(microsSinceMidnightOfTick(UINT32_MAX), 235903197040782ull);
  EXPECT_EQ(ticksAtMicrosSinceMidnight(235903197040782ull), UINT32_MAX);
  EXPECT_EQ(ticksAtMicrosSinceMidnight(235903197040781ull), UINT32_MAX - 1);
}

}  // namespace
}  // namespace console
