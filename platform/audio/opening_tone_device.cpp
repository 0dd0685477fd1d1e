/*
 * Routes tone calls to a device chosen as late as possible: the output that a background thread
 * opens, or a silent one when that output fails or is not open within patience_. Until chosen_ is
 * set, calls are answered here or trigger the choice; afterwards they are forwarded. The two
 * threads share output_ and openFinished_ under openMutex_, while the choice itself belongs to the
 * caller's thread and takes no lock.
 */
#include "platform/audio/opening_tone_device.h"

#include "platform/process_signals_blocked.h"

namespace platform {

OpeningToneDevice::OpeningToneDevice(OutputOpener openOutput, std::chrono::milliseconds patience)
    : patience_(patience) {
  // The opening thread, and the threads the audio system starts from it, keep away from the
  // process's signals.
  const ProcessSignalsBlocked blocked;
  opener_ = std::thread([this, open = std::move(openOutput)] {
    std::unique_ptr<console::ToneDevice> output = open();
    {
      const std::lock_guard lock(openMutex_);
      output_ = std::move(output);
      openFinished_ = true;
    }
    openFinishedSignal_.notify_all();
  });
}

OpeningToneDevice::~OpeningToneDevice() {
  // The opening lambda writes members of this object, so they must outlive it; destroying a thread
  // that is still joinable would also end the program.
  opener_.join();
}

void OpeningToneDevice::attach(console::ToneTicker& ticker) {
  ticker_ = &ticker;
  if (chosen_ != nullptr) chosen_->attach(ticker);
}

void OpeningToneDevice::detach() {
  if (chosen_ != nullptr) chosen_->detach();
  ticker_ = nullptr;
}

void OpeningToneDevice::withTickHeld(const std::function<void()>& action) {
  if (chosen_ == nullptr) {
    // No tick runs yet, so nothing is to be held off.
    action();
    if (ticker_ != nullptr && !ticker_->resting()) chosenDevice();
    return;
  }
  // Done before the action, which may start a tone and so end the rest that a switch needs.
  takeOutputAtRest();
  chosen_->withTickHeld(action);
}

void OpeningToneDevice::waitUntil(const std::function<bool()>& done) {
  if (chosen_ == nullptr && done()) return;
  chosenDevice().waitUntil(done);
}

bool OpeningToneDevice::audible() const {
  return chosenDevice().audible();
}

bool OpeningToneDevice::waitForOpening() const {
  std::unique_lock lock(openMutex_);
  openFinishedSignal_.wait(lock, [this] { return openFinished_; });
  return output_ != nullptr;
}

console::ToneDevice& OpeningToneDevice::chosenDevice() const {
  if (chosen_ != nullptr) return *chosen_;
  chosen_ = openedOutput(patience_);
  if (chosen_ == nullptr) {
    silent_ = std::make_unique<SilentToneDevice>();
    chosen_ = silent_.get();
  }
  if (ticker_ != nullptr) chosen_->attach(*ticker_);
  return *chosen_;
}

console::ToneDevice* OpeningToneDevice::openedOutput(std::chrono::milliseconds wait) const {
  std::unique_lock lock(openMutex_);
  // Null stands both for an opening still under way and for one that found nothing; a wait of 0 ms
  // just looks.
  openFinishedSignal_.wait_for(lock, wait, [this] { return openFinished_; });
  return output_.get();
}

// An output that opened after the silent stand-in was chosen takes over once nothing sounds,
// so that no tone is cut.
void OpeningToneDevice::takeOutputAtRest() {
  if (silent_ == nullptr || chosen_ != silent_.get()) return;
  console::ToneDevice* output = openedOutput(std::chrono::milliseconds(0));
  if (output == nullptr || ticker_ == nullptr || !tickerResting(*silent_)) return;
  // Detaching first keeps two devices from ticking one ticker, and chosen_ must point away from
  // the silent device before that is destroyed.
  silent_->detach();
  output->attach(*ticker_);
  chosen_ = output;
  silent_.reset();
}

bool OpeningToneDevice::tickerResting(console::ToneDevice& device) {
  bool resting = false;
  device.withTickHeld([&] { resting = ticker_->resting(); });
  return resting;
}

}  // namespace platform
