/*
 * Runs tone ticks on demand against a clock that callers pass in. Catching up, running ahead for a
 * wait and rendering a divisor all go through runTick(), so they share one tick count and no tick
 * runs twice. Tick times derive from a start time, which restart() sets and makeNextTickDueAt()
 * can move earlier.
 */
#include "console/tone_catch_up.h"

#include <algorithm>

namespace console {

namespace {

// Microseconds per tone tick, exactly: 2048 periods of the 1,193,182 Hz timer clock.
constexpr ExactRatio kMicrosPerTick{std::uint64_t{kTimerPeriodsPerTick} * 1'000'000, kTimerClockHz};
static_assert(kMicrosPerTick.exactForAllCounts());
static_assert(kMicrosPerTick.inverse().exactForAllCounts());

}  // namespace

void ToneCatchUp::restart(Micros start) {
  start_ = start;
  ticksRun_ = 0;
  firstKept_ = 0;
  restTick_.reset();
  met_.reset();
}

Micros ToneCatchUp::timeOfTick(std::uint64_t tick) const {
  return start_ + Micros(static_cast<Micros::rep>(kMicrosPerTick.scaleUp(tick)));
}

// Tick n is due by `time` when ceil(n * T) <= time - start, that is n * T <= time - start.
std::uint64_t ToneCatchUp::ticksDueBy(Micros time) const {
  if (time < start_) return 0;
  const auto sinceStart = static_cast<std::uint64_t>((time - start_).count());
  // The 1 counts tick 0, due at the start itself. A tick lasts about 1716.42 microseconds, so 1716
  // after the start gives 1 and 1717 gives 2.
  return kMicrosPerTick.inverse().scaleDown(sinceStart) + 1;
}

void ToneCatchUp::makeNextTickDueAt(Micros now) {
  const Micros due = timeOfTick(ticksRun_);
  if (due > now) start_ -= due - now;
}

bool ToneCatchUp::catchUp(Micros now) {
  const std::uint64_t due = ticksDueBy(now);
  while (ticker_ != nullptr && ticksRun_ < due) {
    // Tick 1024 would share slot 0 with tick 0, so running on would overwrite a divisor not yet
    // taken.
    if (keptFull()) return false;
    runTick();
  }
  return true;
}

ToneCatchUp::Watch::Watch(ToneCatchUp& catchUp, const std::function<bool()>& done)
    : catchUp_(catchUp) {
  catchUp_.watched_ = &done;
  catchUp_.met_.reset();
}

ToneCatchUp::Watch::~Watch() {
  catchUp_.watched_ = nullptr;
  catchUp_.met_.reset();
}

void ToneCatchUp::runAhead(std::uint64_t limit) {
  while (ticker_ != nullptr && !met_ && ticksRun_ < limit && !keptFull() && !ticker_->resting()) {
    runTick();
  }
}

ToneCatchUp::WaitStep ToneCatchUp::stepWait(Micros now, Micros deadline) {
  if (!met_) runAhead(ticksDueBy(deadline));
  const bool held = met_ && timeOfTick(*met_) <= now;
  if (held || now >= deadline) return {.ended = true, .held = held};
  Micros wakeAt = deadline;
  if (met_) {
    wakeAt = std::min(timeOfTick(*met_), deadline);
  } else if (keptFull()) {
    wakeAt = std::min(timeOfTick(ticksRun_), deadline);
  }
  // With no deadline, no met tick and room left, running ahead stopped because the ticker rests or
  // is null, so sleeping could not help.
  return {.ended = wakeAt == Micros::max(), .wakeAt = wakeAt};
}

void ToneCatchUp::keepDivisors(bool keep) {
  keeping_ = keep;
  firstKept_ = ticksRun_;
}

std::uint16_t ToneCatchUp::takeDivisor(std::uint64_t tick) {
  // Capped at ticksRun_ so that the unsigned subtraction in keptFull() cannot wrap.
  firstKept_ = std::max(firstKept_, std::min(tick, ticksRun_));
  while (ticker_ != nullptr && ticksRun_ <= tick) runTick();
  if (!keeping_ || tick < firstKept_ || tick >= ticksRun_) return 0;
  firstKept_ = tick + 1;
  return kept_[tick % kKeptTicks];
}

void ToneCatchUp::noteAction() {
  if (ticker_ == nullptr) return;
  if (!ticker_->resting()) {
    restTick_.reset();
  } else if (!restTick_) {
    // The last tick run already has its divisor: after ticks 0 to 9, rest counts from tick 10.
    restTick_ = ticksRun_;
  }
}

void ToneCatchUp::runTick() {
  const std::uint64_t tick = ticksRun_++;
  ticker_->tick();
  if (keeping_) kept_[tick % kKeptTicks] = ticker_->speakerDivisor();
  if (!ticker_->resting()) {
    restTick_.reset();
  } else if (!restTick_) {
    restTick_ = tick;
  }
  if (watched_ != nullptr && !met_ && (*watched_)()) met_ = tick;
  if (afterTick_) afterTick_();
}

}  // namespace console
