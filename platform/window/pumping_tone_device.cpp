#include "platform/window/pumping_tone_device.h"

#include <utility>

namespace platform {

PumpingToneDevice::PumpingToneDevice(console::ToneDevice& device, console::MachineClock& clock,
                                     std::function<void()> pump)
    : device_(device), clock_(clock), pump_(std::move(pump)) {}

void PumpingToneDevice::waitUntil(const std::function<bool()>& done) {
  for (;;) {
    bool finished = false;
    const console::Micros pumpAt = clock_.now() + kPumpInterval;
    // The device tests the condition after every tick, so the break comes within a tick of
    // the interval's end.
    device_.waitUntil([&] {
      finished = done();
      return finished || clock_.now() >= pumpAt;
    });
    if (finished) return;
    pump_();
  }
}

}  // namespace platform
