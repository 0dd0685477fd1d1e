// The catch-up that every tone device runs its ticks through: each tick due at its exact
// microsecond, a wait that runs ahead to the tick it waits for, an output that takes the kept
// divisors or runs the ticks it reaches first, and the room that holds the ticks run ahead.
#include "console/tone_catch_up.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace console {
namespace {

// Sounds divisor 1000 + n after its n-th tick and rests once it has had `playFor` of them.
class CountingTicker : public ToneTicker {
 public:
  void tick() override {
    if (!resting()) ++ticks;
  }
  std::uint16_t speakerDivisor() const override {
    return resting() ? 0 : static_cast<std::uint16_t>(1000 + ticks);
  }
  bool resting() const override { return ticks >= playFor; }
  bool playing() const override { return !resting(); }

  std::uint64_t playFor = 100'000;
  std::uint64_t ticks = 0;
};

__extension__ using Wide = unsigned __int128;

// ceil(n * 2048 / 1,193,182 s) in microseconds, in wide arithmetic.
Micros exactTimeOf(std::uint64_t tick) {
  return Micros(static_cast<Micros::rep>((Wide{tick} * 2048'000'000 + 1193182 - 1) / 1193182));
}

class ToneCatchUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catchUp_.setTicker(&ticker_);
    catchUp_.restart(kStart);
  }

  static constexpr Micros kStart{5'000'000};
  CountingTicker ticker_;
  ToneCatchUp catchUp_;
};

TEST_F(ToneCatchUpTest, EachTickIsDueAtTheFirstMicrosecondOfItsExactTime) {
  for (const std::uint64_t tick : {0ull, 1ull, 2ull, 582ull, 583ull, 1193182ull, 90'000'000ull}) {
    SCOPED_TRACE(tick);
    const Micros due = kStart + exactTimeOf(tick);
    EXPECT_EQ(catchUp_.timeOfTick(tick), due);
    EXPECT_EQ(catchUp_.ticksDueBy(due), tick + 1);
    EXPECT_EQ(catchUp_.ticksDueBy(due - Micros{1}), tick);
  }
  EXPECT_EQ(catchUp_.ticksDueBy(kStart - Micros{1}), 0u);
  EXPECT_TRUE(catchUp_.catchUp(kStart + exactTimeOf(99)));
  EXPECT_EQ(catchUp_.ticksRun(), 100u);
  EXPECT_EQ(ticker_.ticks, 100u);
}

TEST_F(ToneCatchUpTest, AWaitRunsAheadToTheTickThatMeetsItAndNoFurther) {
  const std::function<bool()> done = [this] { return ticker_.ticks >= 10; };
  {
    const ToneCatchUp::Watch watch(catchUp_, done);
    const ToneCatchUp::WaitStep step = catchUp_.stepWait(kStart, Micros::max());
    ASSERT_TRUE(catchUp_.met().has_value());
    EXPECT_EQ(*catchUp_.met(), 9u);
    EXPECT_EQ(catchUp_.ticksRun(), 10u);
    EXPECT_FALSE(step.ended);
    EXPECT_EQ(step.wakeAt, catchUp_.timeOfTick(9));
    // Ticks the output runs later are tested too; the first that met it stays the one.
    catchUp_.takeDivisor(20);
    EXPECT_EQ(*catchUp_.met(), 9u);
    // Its tick due, the wait ends; before the deadline it would not have.
    EXPECT_TRUE(catchUp_.stepWait(step.wakeAt, Micros::max()).held);
    const ToneCatchUp::WaitStep late =
        catchUp_.stepWait(step.wakeAt - Micros{1}, step.wakeAt - Micros{1});
    EXPECT_TRUE(late.ended);
    EXPECT_FALSE(late.held);
  }
  EXPECT_FALSE(catchUp_.met().has_value());
}

// Short of the tick that meets it, a wait looks again at its deadline, or when the next tick
// is due if the room for kept divisors is full; at the rest with no deadline it can never end.
TEST_F(ToneCatchUpTest, ARunAheadEndsAtTheDeadlineAtTheRestAndWhenTheRoomIsFull) {
  const Micros deadline = kStart + exactTimeOf(49);
  struct Case {
    const char* what;
    Micros deadline;
    std::uint64_t playFor;
    bool keep;
    std::uint64_t ticksRun;
    ToneCatchUp::WaitStep step;
  } const cases[] = {
      {"the deadline", deadline, 100'000, false, 50, {.wakeAt = deadline}},
      {"the rest", Micros::max(), 70, false, 70, {.ended = true, .wakeAt = Micros::max()}},
      {"no room",
       Micros::max(),
       100'000,
       true,
       ToneCatchUp::kKeptTicks,
       {.wakeAt = kStart + exactTimeOf(ToneCatchUp::kKeptTicks)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ticker_ = CountingTicker{};
    ticker_.playFor = c.playFor;
    catchUp_.restart(kStart);
    catchUp_.keepDivisors(c.keep);
    const std::function<bool()> never = [] { return false; };
    const ToneCatchUp::Watch watch(catchUp_, never);
    const ToneCatchUp::WaitStep step = catchUp_.stepWait(kStart, c.deadline);
    EXPECT_EQ(catchUp_.ticksRun(), c.ticksRun);
    EXPECT_EQ(step.ended, c.step.ended);
    EXPECT_FALSE(step.held);
    EXPECT_EQ(step.wakeAt, c.step.wakeAt);
  }
  // With no room, the catch-up too leaves the ticks due, and says so.
  EXPECT_FALSE(catchUp_.catchUp(kStart + exactTimeOf(2000)));
  EXPECT_EQ(catchUp_.ticksRun(), ToneCatchUp::kKeptTicks);
}

TEST_F(ToneCatchUpTest, TheOutputTakesTheKeptDivisorsAndRunsTheTicksItReachesFirst) {
  catchUp_.keepDivisors(true);
  catchUp_.catchUp(kStart + exactTimeOf(4));
  ASSERT_EQ(catchUp_.ticksRun(), 5u);
  for (std::uint64_t tick = 0; tick < 5; ++tick) {
    EXPECT_EQ(catchUp_.takeDivisor(tick), 1001 + tick) << tick;
  }
  // Ahead of the clock: the output runs ticks 5 to 7 itself.
  EXPECT_EQ(catchUp_.takeDivisor(7), 1008);
  EXPECT_EQ(catchUp_.ticksRun(), 8u);
  // Their room is free again.
  catchUp_.runAhead(100'000);
  EXPECT_EQ(catchUp_.ticksRun(), 8 + ToneCatchUp::kKeptTicks);
  // Divisors not kept, and ticks with no ticker to run them, are silence.
  catchUp_.keepDivisors(false);
  catchUp_.catchUp(kStart + exactTimeOf(2000));
  EXPECT_EQ(catchUp_.takeDivisor(1900), 0);
  catchUp_.setTicker(nullptr);
  catchUp_.keepDivisors(true);
  EXPECT_EQ(catchUp_.takeDivisor(5000), 0);
}

// The output ran ticks before their time; an entry queued now starts with the next one, due now.
TEST_F(ToneCatchUpTest, TheNextTickCanBeMadeDueNowWhenTheOutputRanAhead) {
  catchUp_.keepDivisors(true);
  catchUp_.takeDivisor(30);
  const Micros now = kStart + exactTimeOf(10);
  catchUp_.makeNextTickDueAt(now);
  EXPECT_EQ(catchUp_.timeOfTick(31), now);
  EXPECT_EQ(catchUp_.ticksDueBy(now), 32u);
  // A tick already due stays where it is.
  catchUp_.makeNextTickDueAt(now + Micros{60'000});
  EXPECT_EQ(catchUp_.timeOfTick(31), now);
}

TEST_F(ToneCatchUpTest, TheRestIsTheFirstTickOfSilenceSinceTheTickerLastPlayed) {
  ticker_.playFor = 40;
  catchUp_.catchUp(kStart + exactTimeOf(59));
  ASSERT_TRUE(catchUp_.restTick().has_value());
  EXPECT_EQ(*catchUp_.restTick(), 39u);
  // Queued again between ticks, it plays on; stopped between ticks, it rests from the next.
  ticker_.playFor = 100;
  catchUp_.noteAction();
  EXPECT_FALSE(catchUp_.restTick().has_value());
  ticker_.playFor = ticker_.ticks;
  catchUp_.noteAction();
  EXPECT_EQ(catchUp_.restTick(), catchUp_.ticksRun());
}

}  // namespace
}  // namespace console
