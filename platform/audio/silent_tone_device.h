// The stand-in tone device when no audio output can be opened: the same ticks on the same
// timing, from a thread that sleeps to absolute deadlines of the steady clock, and no sound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "console/tone_device.h"

namespace platform {

class SilentToneDevice : public console::ToneDevice {
 public:
  // Starts the tick thread; tick k falls k * 2048 / 1,193,182 s after this.
  SilentToneDevice();
  // Stops and joins the tick thread.
  ~SilentToneDevice() override;
  SilentToneDevice(const SilentToneDevice&) = delete;
  SilentToneDevice& operator=(const SilentToneDevice&) = delete;

  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  void waitUntil(const std::function<bool()>& done) override;
  bool audible() const override { return false; }

  // Ticks run for the attached ticker so far.
  std::uint64_t ticksRun();

 private:
  using Clock = std::chrono::steady_clock;

  static Clock::duration timeOfTick(std::uint64_t tick);
  static std::uint64_t firstTickFrom(Clock::duration sinceStart);
  void runTicks();
  void runOneTick();

  std::mutex mutex_;
  // Wakes the tick thread: a ticker attached, a change that may end the rest, the stop.
  std::condition_variable tickerChanged_;
  std::condition_variable waiterWoken_;
  console::ToneTicker* ticker_ = nullptr;
  const std::function<bool()>* waiterDone_ = nullptr;
  bool woken_ = false;
  bool stopping_ = false;
  std::uint64_t nextTick_ = 0;
  std::uint64_t ticksRun_ = 0;
  const Clock::time_point start_;
  std::thread thread_;
};

}  // namespace platform
