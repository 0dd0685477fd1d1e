/*
 * Plays the tone ticker in virtual time and records the speaker's divisor as stretches of ticks.
 * Each advance of the clock reaches catchUp_ through the listener, which runs the ticks due;
 * noteSpeaker() then compares the ticker's divisor with the open stretch in current_ and moves
 * finished stretches to closed_.
 */
#include "support/simulated_tone_device.h"

#include <stdexcept>

namespace support {

SimulatedToneDevice::SimulatedToneDevice(VirtualClock& clock) : clock_(clock) {
  clock_.addListener([this](Micros now) { catchUp_.catchUp(now); });
}

void SimulatedToneDevice::attach(console::ToneTicker& ticker) {
  catchUp_.setTicker(&ticker);
  catchUp_.restart(clock_.now());
  closed_.clear();
  // The open stretch is reset before the ticks run below, because noteSpeaker() compares against
  // it.
  current_ = {ticker.speakerDivisor(), 0, 0};
  catchUp_.catchUp(clock_.now());
}

void SimulatedToneDevice::detach() {
  catchUp_.setTicker(nullptr);
}

void SimulatedToneDevice::withTickHeld(const std::function<void()>& action) {
  action();
  // The action may have changed the divisor between two ticks, so it is noted at once.
  noteSpeaker();
}

bool SimulatedToneDevice::waitUntil(const std::function<bool()>& done, Micros deadline) {
  if (done()) return true;
  const console::ToneCatchUp::Watch watch(catchUp_, done);
  for (;;) {
    const console::ToneCatchUp::WaitStep step = catchUp_.stepWait(clock_.now(), deadline);
    if (step.ended && !step.held && deadline == Micros::max()) {
      throw std::logic_error("tone wait on a device whose ticks have stopped");
    }
    if (step.ended) return step.held;
    // Advancing the clock calls the listener, which runs the ticks that fall due before the next
    // step is worked out.
    clock_.advanceTo(step.wakeAt);
  }
}

Micros SimulatedToneDevice::timeOfTick(std::uint64_t n) const {
  return catchUp_.timeOfTick(n);
}

void SimulatedToneDevice::runTicks(std::uint64_t count) {
  clock_.advanceTo(timeOfTick(ticks() + count));
}

std::vector<ToneSegment> SimulatedToneDevice::segments() const {
  std::vector<ToneSegment> all = closed_;
  ToneSegment open = current_;
  // Only the copy is closed; current_ stays open and goes on growing.
  open.endTick = ticks();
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

// A change from tick n on, or between ticks n and n + 1, counts from tick n.
void SimulatedToneDevice::noteSpeaker() {
  const console::ToneTicker* ticker = catchUp_.ticker();
  if (ticker == nullptr) return;
  const std::uint16_t divisor = ticker->speakerDivisor();
  if (divisor == current_.divisor) return;
  const std::uint64_t tick = ticks();
  current_.endTick = tick;
  if (current_.ticks() > 0) closed_.push_back(current_);
  // A change undone before the next tick leaves one stretch, not two.
  if (!closed_.empty() && closed_.back().divisor == divisor && closed_.back().endTick == tick) {
    // With {1000, 3, 7} closed and 500 begun at tick 7, a return to 1000 still at tick 7 drops the
    // empty 500 stretch and reopens the one from tick 3.
    current_ = closed_.back();
    closed_.pop_back();
  } else {
    current_ = {divisor, tick, tick};
  }
}

}  // namespace support
