/*
 * Passes calls on to a device created on first need; until then it only remembers the ticker,
 * which open() hands over.
 */
#include "platform/audio/deferred_tone_device.h"

namespace platform {

void DeferredToneDevice::open() {
  if (device_) return;
  device_ = open_();
  if (ticker_ != nullptr) device_->attach(*ticker_);
}

void DeferredToneDevice::attach(console::ToneTicker& ticker) {
  ticker_ = &ticker;
  if (device_) device_->attach(ticker);
}

void DeferredToneDevice::detach() {
  // Forgotten even while no device exists, or a later open() would attach a ticker already
  // detached.
  ticker_ = nullptr;
  if (device_) device_->detach();
}

void DeferredToneDevice::withTickHeld(const std::function<void()>& action) {
  if (device_) {
    device_->withTickHeld(action);
    // Without this return the action would run twice.
    return;
  }
  action();
  // Attached to a machinery that has left its rest, the device starts sounding at once.
  if (ticker_ != nullptr && !ticker_->resting()) open();
}

bool DeferredToneDevice::waitUntil(const std::function<bool()>& done, console::Micros deadline) {
  if (!device_) {
    if (done()) return true;
    // The call below dereferences device_, so it must exist by then.
    open();
  }
  return device_->waitUntil(done, deadline);
}

bool DeferredToneDevice::audible() const {
  return device_ && device_->audible();
}

}  // namespace platform
