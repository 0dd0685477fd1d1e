// A tone device opened only when it is first needed, or when asked: opening the program's
// device starts its output thread, which costs more than the rest of the start-up to the first
// screen, so the terminal's program opens it just after that screen.
//
// Until it is open the machinery is at rest, and what the game asks of the device needs none:
// a section with the tick held off runs at once (no tick can run), a wait whose condition
// holds already returns, and nothing has been heard. A section that sets the machinery going
// opens the device, which takes over from the moment the section ended, as the device itself
// would have; a wait that has to wait opens it first.
//
// For the game's thread only, as the device's callers are.
#pragma once

#include <functional>
#include <memory>

#include "console/tone_device.h"

namespace platform {

class DeferredToneDevice final : public console::ToneDevice {
 public:
  using Opener = std::function<std::unique_ptr<console::ToneDevice>()>;

  // Opens the device with `open` when it is first needed. Opens nothing yet.
  explicit DeferredToneDevice(Opener open) : open_(std::move(open)) {}

  // Opens the device now, unless it is open already.
  void open();

  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  bool waitUntil(const std::function<bool()>& done, console::Micros deadline) override;
  using console::ToneDevice::waitUntil;
  bool audible() const override;

 private:
  Opener open_;
  std::unique_ptr<console::ToneDevice> device_;
  console::ToneTicker* ticker_ = nullptr;
};

}  // namespace platform
