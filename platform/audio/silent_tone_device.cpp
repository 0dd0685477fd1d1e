/*
 * Runs the attached ticker on a thread of its own, each tick due at an absolute time after
 * construction. One mutex guards the ticker, the waiter and the counters, and the tick thread
 * releases it only while it waits, so no tick overlaps an action given to withTickHeld. Changes
 * wake that thread through tickerChanged_; a tick that meets the waiter's condition wakes the
 * waiter through waiterWoken_.
 */
#include "platform/audio/silent_tone_device.h"

#include <algorithm>

#include "platform/process_signals_blocked.h"

namespace platform {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// The tick thread keeps away from the process's signals.
std::thread startWithProcessSignalsBlocked(std::function<void()> body) {
  const ProcessSignalsBlocked blocked;
  return std::thread(std::move(body));
}

}  // namespace

// thread_ is declared last, so everything runTicks uses is constructed before the thread starts.
SilentToneDevice::SilentToneDevice()
    : start_(Clock::now()), thread_(startWithProcessSignalsBlocked([this] { runTicks(); })) {}

SilentToneDevice::~SilentToneDevice() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  tickerChanged_.notify_one();
  thread_.join();
}

void SilentToneDevice::attach(console::ToneTicker& ticker) {
  withTickHeld([&] { ticker_ = &ticker; });
}

void SilentToneDevice::detach() {
  withTickHeld([&] { ticker_ = nullptr; });
}

void SilentToneDevice::withTickHeld(const std::function<void()>& action) {
  {
    const std::lock_guard lock(mutex_);
    action();
  }
  tickerChanged_.notify_one();
}

// `done` runs under the mutex, here and then on the tick thread after each tick, so it must not
// call back into the methods that lock. There is room for one waiter.
void SilentToneDevice::waitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  if (done()) return;
  waiterDone_ = &done;
  woken_ = false;
  waiterWoken_.wait(lock, [this] { return woken_; });
}

std::uint64_t SilentToneDevice::ticksRun() {
  const std::lock_guard lock(mutex_);
  return ticksRun_;
}

// Exactly tick * 2048 / 1193182 seconds, to the nanosecond below; split so that the product
// never overflows.
SilentToneDevice::Clock::duration SilentToneDevice::timeOfTick(std::uint64_t tick) {
  constexpr std::uint64_t kNanosPerWholeCycle = console::kTimerPeriodsPerTick * kNanosPerSecond;
  const std::uint64_t wholeCycles = tick / console::kTimerClockHz;
  const std::uint64_t rest = tick % console::kTimerClockHz;
  // The rest is below 1,193,182, so its product stays under 2.5e18 and fits 64 bits. Tick 1 gives
  // 1,716,418 ns.
  const std::uint64_t nanos =
      wholeCycles * kNanosPerWholeCycle + rest * kNanosPerWholeCycle / console::kTimerClockHz;
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(nanos)));
}

// The least tick with timeOfTick(tick) >= sinceStart: ceil(nanos * 1193182 / 2048e9), split
// like timeOfTick.
std::uint64_t SilentToneDevice::firstTickFrom(Clock::duration sinceStart) {
  constexpr std::uint64_t kNanosPerWholeCycle = console::kTimerPeriodsPerTick * kNanosPerSecond;
  const auto nanos = static_cast<std::uint64_t>(std::max<std::chrono::nanoseconds::rep>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart).count()));
  const std::uint64_t wholeCycles = nanos / kNanosPerWholeCycle;
  const std::uint64_t rest = nanos % kNanosPerWholeCycle;
  // Adding the divisor less one rounds up: 1,716,418 ns gives tick 1, one nanosecond more gives
  // tick 2.
  return wholeCycles * console::kTimerClockHz +
         (rest * console::kTimerClockHz + kNanosPerWholeCycle - 1) / kNanosPerWholeCycle;
}

void SilentToneDevice::runTicks() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (ticker_ == nullptr || ticker_->resting()) {
      tickerChanged_.wait(lock);
      // The ticks that fell while at rest changed nothing and are not made up.
      nextTick_ = std::max(nextTick_, firstTickFrom(Clock::now() - start_));
      continue;
    }
    const Clock::time_point due = start_ + timeOfTick(nextTick_);
    // Ticks already overdue run back to back until the schedule is caught up.
    if (Clock::now() < due) {
      tickerChanged_.wait_until(lock, due);
      continue;
    }
    runOneTick();
  }
}

void SilentToneDevice::runOneTick() {
  ++nextTick_;
  ++ticksRun_;
  ticker_->tick();
  if (waiterDone_ == nullptr || !(*waiterDone_)()) return;
  // Cleared before the waiter returns, as the pointer is to its caller's object.
  waiterDone_ = nullptr;
  woken_ = true;
  waiterWoken_.notify_one();
}

}  // namespace platform
