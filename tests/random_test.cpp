/*
 * Checks a 32-bit random sequence: the states it passes through, the fraction that a draw returns,
 * and jumps ahead. A draw steps the state first and then returns the new state's upper 31 bits as
 * a fraction of 2^31, so neighbouring states can give the same fraction. Skipping must land on the
 * same state as drawing that often, which lets the tests use either one as the reference for the
 * other.
 */
#include "console/random.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/real.h"
#include "support/exact_extended.h"

namespace console {
namespace {

using namespace support::literals;

// (2^31 - 1) / 2^31, the fraction with all 31 bits set.
const Extended kLargestFraction = 1 - 0x1p-31_x;

TEST(RandomSequenceTest, FirstDrawsOfARun) {
  struct Draw {
    std::uint32_t state;
    std::uint32_t upperBits;  // the fraction times 2^31
  } const draws[] = {
      {4160191484u, 2080095742u}, {866343917u, 433171958u},   {2231304098u, 1115652049u},
      {567969323u, 283984661u},   {3754609368u, 1877304684u}, {105731641u, 52865820u},
  };
  RandomSequence random;
  EXPECT_EQ(random.state(), 4294967295u);
  for (const auto& draw : draws) {
    const Extended fraction = random.next();
    EXPECT_EQ(random.state(), draw.state);
    // The lowest bit of the state is dropped: 866343917 gives 433171958, not 433171958.5.
    EXPECT_EQ(fraction, draw.upperBits * 0x1p-31_x);
  }
  random.reset();
  EXPECT_EQ(random.state(), RandomSequence::kStartState);
  EXPECT_EQ(random.next(), draws[0].upperBits * 0x1p-31_x);
}

TEST(RandomSequenceTest, StatesZeroAndOneGiveFractionZero) {
  // The successor of 649090867 is 0, and that of 0 is 1; halved and cut, both give 0.
  RandomSequence random(649090867u);
  EXPECT_EQ(random.next(), 0);
  EXPECT_EQ(random.state(), 0u);
  EXPECT_EQ(random.next(), 0);
  EXPECT_EQ(random.state(), 1u);
}

TEST(RandomSequenceTest, LargestFractionStaysBelowOne) {
  // The states before 4294967294 and 4294967295.
  for (const std::uint32_t before : {1947272601u, 1298181734u}) {
    RandomSequence random(before);
    const Extended fraction = random.next();
    EXPECT_GE(random.state(), 4294967294u);
    EXPECT_EQ(fraction, kLargestFraction);
    // 1000 times the largest fraction is about 999.9999995, so the floor is 999 and the draw is
    // 1000.
    EXPECT_EQ(1 + floorOf(1000 * fraction), 1000) << "the draw of 1 to 1000 must not reach 1001";
  }
}

TEST(RandomSequenceTest, SkipEqualsThatManyDraws) {
  for (const std::uint32_t start : {RandomSequence::kStartState, 0u, 649090867u, 123456789u}) {
    RandomSequence stepped(start);
    for (std::uint64_t draws = 0; draws <= 3000; ++draws) {
      RandomSequence skipped(start);
      skipped.skip(draws);
      ASSERT_EQ(skipped.state(), stepped.state()) << "start " << start << ", " << draws << " draws";
      // Stepping after the comparison keeps `stepped` exactly `draws` draws from the start, so a
      // skip of 0 is checked too.
      stepped.next();
    }
  }
}

TEST(RandomSequenceTest, SkipOverManyDraws) {
  constexpr std::uint64_t kDraws = 10'000'000;
  RandomSequence stepped;
  for (std::uint64_t i = 0; i < kDraws; ++i) stepped.next();
  RandomSequence skipped;
  skipped.skip(kDraws);
  EXPECT_EQ(skipped.state(), stepped.state());
}

TEST(RandomSequenceTest, SkipWrapsWithThePeriod) {
  constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;
  struct Case {
    std::uint64_t draws, sameAs;
  } const cases[] = {
      {kPeriod, 0},
      {kPeriod + 5, 5},
      {7 * kPeriod + 3000, 3000},
  };
  for (const auto& c : cases) {
    RandomSequence skipped(123456789u);
    RandomSequence reference(123456789u);
    skipped.skip(c.draws);
    reference.skip(c.sameAs);
    EXPECT_EQ(skipped.state(), reference.state()) << c.draws;
  }
  RandomSequence before(123456789u);
  before.skip(UINT64_MAX);  // one draw short of a whole number of periods
  before.next();
  EXPECT_EQ(before.state(), 123456789u);
  RandomSequence half;
  // A shorter period dividing 2^32 would also divide 2^31 and bring the start state back here.
  half.skip(kPeriod / 2);
  EXPECT_NE(half.state(), RandomSequence::kStartState) << "the period is the full 2^32";
}

}  // namespace
}  // namespace console
