// The program's tone device. The ticks keep time on the steady clock, counted from the moment
// the machinery leaves its rest, and run in whoever asks for them: the game's calls catch up
// with the clock, a wait runs them ahead to the tick it waits for and sleeps until that tick is
// due, and the output runs those it renders. So every wait for tones ends on time whatever the
// audio output does, and nothing runs while nobody asks. The output is open only while tones
// sound: the device's one thread opens it when the machinery leaves its rest and closes it once
// it rests again, and meanwhile the output renders the speaker's divisor of every tick, exact
// to the sample, a little after the tick's time (as long as the output took to open, or one
// buffer). Where there is no output, or it fails to open in time, stalls, reports itself
// stopped or runs off the steady clock's rate, the tones go on unheard and audible() says so;
// the next time the machinery leaves its rest, the output is tried again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/tone_device.h"
#include "platform/audio/tone_output.h"

namespace platform {

class AudioToneDevice : public console::ToneDevice {
 public:
  struct Limits {
    // How long a new stretch of sound waits for the output to ask for its first samples; the
    // ticks run meanwhile and the sound starts that much later.
    std::chrono::milliseconds patience{100};
    // An output that asks for no samples for this long has stalled.
    std::chrono::milliseconds stall{50};
    // An output that asks for samples faster or slower than the steady clock by more than this
    // share (in per cent) is lost; 0 checks nothing.
    double driftPercent = 1;
  };

  // Sounds on `output`, or on nothing when it is null. Starts the output's thread, which sleeps
  // until tones are queued; opens nothing. A moment later, if no tone has come yet, the output
  // prepares (loads its library), so that the first tone starts as quickly as the others.
  explicit AudioToneDevice(std::unique_ptr<ToneOutput> output, Limits limits);
  explicit AudioToneDevice(std::unique_ptr<ToneOutput> output)
      : AudioToneDevice(std::move(output), Limits{}) {}
  // Lets the last sound be played, closes the output if open and ends the threads. An output
  // that hangs in closing (a stopped sound server) is waited for a while, then left to finish
  // on its own.
  ~AudioToneDevice() override;
  AudioToneDevice(const AudioToneDevice&) = delete;
  AudioToneDevice& operator=(const AudioToneDevice&) = delete;

  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  // `deadline` on the steady clock that LocalClock reads.
  bool waitUntil(const std::function<bool()>& done, console::Micros deadline) override;
  using console::ToneDevice::waitUntil;
  // Whether the tones sounding since the machinery last left its rest are heard. While the
  // output is still opening for them, waits for it (at most the patience). At rest, whether
  // the last stretch of sound was heard; false before the first.
  bool audible() const override;

  // What the device has done so far, for tests and figures.
  struct Record {
    std::uint64_t stretches = 0;       // times the machinery left its rest
    std::uint64_t heardStretches = 0;  // of them, those the output rendered
    std::uint64_t opens = 0;           // the output opened
    std::uint64_t failedOpens = 0;
    std::uint64_t closes = 0;
    std::uint64_t ticksRun = 0;
    bool outputOpen = false;
  };
  Record record() const;
  // Sleeps until the output is as the tones want it: open while a stretch of sound may use
  // it, closed once the machinery rests and its last sound has been rendered.
  void waitForOutputSettled() const;

 private:
  class Core;
  std::shared_ptr<Core> core_;
};

}  // namespace platform
