// The program's tone device while the audio output opens: the opening runs on a thread of
// its own, so the program's start does not wait for the audio system. Nothing sounds until
// the first tone, and only the first tone waits for the opening, for a short while at most:
// an output that is not open by then, or cannot be opened, leaves the silent stand-in to
// keep the ticks, and an output that opens late takes over at the next rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "console/tone_device.h"
#include "platform/audio/silent_tone_device.h"

namespace platform {

class OpeningToneDevice : public console::ToneDevice {
 public:
  // Opens the output; nullptr when there is none.
  using OutputOpener = std::function<std::unique_ptr<console::ToneDevice>()>;

  // Starts `openOutput` on its own thread and returns at once. The first tone waits up to
  // `patience` for it.
  OpeningToneDevice(OutputOpener openOutput, std::chrono::milliseconds patience);
  // Waits for the opening to end, then closes whatever was opened.
  ~OpeningToneDevice() override;
  OpeningToneDevice(const OpeningToneDevice&) = delete;
  OpeningToneDevice& operator=(const OpeningToneDevice&) = delete;

  // At rest the ticks change nothing, so none runs until an action ends the rest; that action
  // chooses the device the tones sound on.
  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  void waitUntil(const std::function<bool()>& done) override;
  // Whether the tones will be heard: chooses the device as the first tone does.
  bool audible() const override;

  // Waits until the opening has ended; true when an output opened.
  bool waitForOpening() const;

 private:
  console::ToneDevice& chosenDevice() const;
  console::ToneDevice* openedOutput(std::chrono::milliseconds wait) const;
  void takeOutputAtRest();
  bool tickerResting(console::ToneDevice& device);

  const std::chrono::milliseconds patience_;

  // Written by the opening thread, under openMutex_.
  mutable std::mutex openMutex_;
  mutable std::condition_variable openFinishedSignal_;
  bool openFinished_ = false;
  std::unique_ptr<console::ToneDevice> output_;

  // The game's thread alone uses these. The choice is made on first need, also from
  // audible(), hence mutable.
  console::ToneTicker* ticker_ = nullptr;
  mutable console::ToneDevice* chosen_ = nullptr;
  mutable std::unique_ptr<SilentToneDevice> silent_;

  std::thread opener_;
};

}  // namespace platform
