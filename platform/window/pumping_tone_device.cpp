/*
 * Cuts one long wait into short waits on the wrapped device, running the pump between them on the
 * same thread.
 */
#include "platform/window/pumping_tone_device.h"

#include <algorithm>
#include <utility>

namespace platform {

PumpingToneDevice::PumpingToneDevice(console::ToneDevice& device, console::MachineClock& clock,
                                     std::function<void()> pump)
    : device_(device), clock_(clock), pump_(std::move(pump)) {}

bool PumpingToneDevice::waitUntil(const std::function<bool()>& done, console::Micros deadline) {
  for (;;) {
    // The last slice ends at the deadline: with 5,000 left it waits 5,000, not 20,000, then
    // returns without pumping.
    const console::Micros pumpAt = std::min(clock_.now() + kPumpInterval, deadline);
    if (device_.waitUntil(done, pumpAt)) return true;
    // Back before the break: the condition can never hold.
    const console::Micros now = clock_.now();
    if (now >= deadline || now < pumpAt) return false;
    pump_();
  }
}

}  // namespace platform
