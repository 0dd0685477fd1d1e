// A tone device that keeps a window answering while the game waits for its tones: every few
// milliseconds of such a wait it runs a pump, which handles the window's events (and may
// throw, ending the wait, when the window is closed). Everything else goes to the device.
#pragma once

#include <functional>

#include "console/machine.h"
#include "console/tone_device.h"

namespace platform {

class PumpingToneDevice : public console::ToneDevice {
 public:
  // `device` and `clock` outlive this object; `pump` runs on the waiting thread.
  PumpingToneDevice(console::ToneDevice& device, console::MachineClock& clock,
                    std::function<void()> pump);

  void attach(console::ToneTicker& ticker) override { device_.attach(ticker); }
  void detach() override { device_.detach(); }
  void withTickHeld(const std::function<void()>& action) override { device_.withTickHeld(action); }
  // Waits on the device as it does, breaking off every kPumpInterval to run the pump.
  bool waitUntil(const std::function<bool()>& done, console::Micros deadline) override;
  using console::ToneDevice::waitUntil;
  bool audible() const override { return device_.audible(); }

  static constexpr console::Micros kPumpInterval{20'000};

 private:
  console::ToneDevice& device_;
  console::MachineClock& clock_;
  std::function<void()> pump_;
};

}  // namespace platform
