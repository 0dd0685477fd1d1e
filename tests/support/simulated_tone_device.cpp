/*
 * Runs a ticker in step with the virtual clock and folds the divisors it plays into segments. Each
 * clock advance reaches catchUp, which runs the ticks now due, and noteSpeaker closes a stretch
 * when the divisor has changed. waitUntil and runTicks run no tick themselves: they move the clock
 * and leave the rest to that path. Without an attached ticker, catchUp does nothing.
 */
#include "support/simulated_tone_device.h"

#include <stdexcept>

namespace support {

namespace {

constexpr std::uint64_t kNanosPerMicro = 1'000;

}  // namespace

SimulatedToneDevice::SimulatedToneDevice(VirtualClock& clock) : clock_(clock) {
  clock_.addListener([this](Micros now) { catchUp(now); });
}

void SimulatedToneDevice::attach(console::ToneTicker& ticker) {
  ticker_ = &ticker;
  attachedAt_ = clock_.now();
  ticks_ = 0;
  closed_.clear();
  current_ = {ticker.speakerDivisor(), 0, 0};
}

void SimulatedToneDevice::detach() {
  // The tick count and the record stay, so segments() can still be read after detaching.
  ticker_ = nullptr;
}

void SimulatedToneDevice::withTickHeld(const std::function<void()>& action) {
  action();
  // Looks once, after the action: of several divisors set inside it, only the last is recorded.
  noteSpeaker();
}

void SimulatedToneDevice::waitUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (ticker_ == nullptr || ticker_->resting()) {
      throw std::logic_error("tone wait on a device whose ticks have stopped");
    }
    // One tick at a time, so that the clock stops at the first tick after which done() holds.
    clock_.advanceTo(timeOfTick(ticks_ + 1));
  }
}

// The first microsecond at or after the tick's exact time.
Micros SimulatedToneDevice::timeOfTick(std::uint64_t n) const {
  // Adding 999 before the division rounds up: 1,716,419 ns becomes 1,717 us. Working from n, not
  // from the previous tick, keeps the rounding from adding up.
  const std::uint64_t micros =
      (console::kNanosPerToneTick.scaleUp(n) + kNanosPerMicro - 1) / kNanosPerMicro;
  return attachedAt_ + Micros(static_cast<Micros::rep>(micros));
}

void SimulatedToneDevice::runTicks(std::uint64_t count) {
  clock_.advanceTo(timeOfTick(ticks_ + count));
}

std::vector<ToneSegment> SimulatedToneDevice::segments() const {
  std::vector<ToneSegment> all = closed_;
  ToneSegment open = current_;
  open.endTick = ticks_;
  if (open.ticks() > 0) all.push_back(open);
  return all;
}

std::vector<ToneSegment> SimulatedToneDevice::tones() const {
  std::vector<ToneSegment> audible;
  for (const ToneSegment& segment : segments()) {
    if (segment.divisor > console::kSilenceDivisor) audible.push_back(segment);
  }
  return audible;
}

void SimulatedToneDevice::catchUp(Micros now) {
  if (ticker_ == nullptr) return;
  while (timeOfTick(ticks_ + 1) <= now) runOneTick();
}

void SimulatedToneDevice::runOneTick() {
  // Counted before it runs, so that noteSpeaker dates a change made by tick n to n.
  ++ticks_;
  ticker_->tick();
  noteSpeaker();
}

// A change from tick n on, or between ticks n and n + 1, counts from tick n.
void SimulatedToneDevice::noteSpeaker() {
  if (ticker_ == nullptr) return;
  const std::uint16_t divisor = ticker_->speakerDivisor();
  if (divisor == current_.divisor) return;
  current_.endTick = ticks_;
  if (current_.ticks() > 0) closed_.push_back(current_);
  // A change undone before the next tick leaves one stretch, not two.
  if (!closed_.empty() && closed_.back().divisor == divisor && closed_.back().endTick == ticks_) {
    // With 100 playing since tick 0, a switch to 200 and back after tick 5 closes {100, 0, 5},
    // drops the empty 200 stretch and reopens the first here.
    current_ = closed_.back();
    closed_.pop_back();
  } else {
    current_ = {divisor, ticks_, ticks_};
  }
}

}  // namespace support
