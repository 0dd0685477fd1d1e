// The tone device on the system's audio output, through SDL's audio subsystem alone (no
// window, no video). The device's callback runs the tone tick from its own sample clock.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "console/tone_device.h"
#include "platform/audio/tone_renderer.h"
#include "platform/sdl/sdl_library.h"

namespace platform {

class SdlToneDevice : public console::ToneDevice, private ToneRenderer::TickObserver {
 public:
  // Loads SDL and opens the default output as 48,000 Hz mono signed 16-bit (SDL converts where the
  // output differs) and starts it. Nothing the audio libraries print meanwhile reaches the
  // terminal, and SDL installs no signal handlers. Returns nullptr when there is no output to open.
  // SDL_AUDIODRIVER and SDL_DISKAUDIOFILE, read by SDL, choose another output.
  static std::unique_ptr<SdlToneDevice> open();
  // Stops and closes the output. The library stays loaded.
  ~SdlToneDevice() override;
  SdlToneDevice(const SdlToneDevice&) = delete;
  SdlToneDevice& operator=(const SdlToneDevice&) = delete;

  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  void withTickHeld(const std::function<void()>& action) override;
  // Sleeps on a condition the callback signals after the tick that makes `done()` hold. Should
  // the output stop asking for samples, the ticks go on by the steady clock.
  void waitUntil(const std::function<bool()>& done) override;
  bool audible() const override { return true; }

  // A paused output asks for no samples, as one that is lost or hangs: the ticks then go on
  // by the steady clock.
  void pauseOutput(bool paused);

  // Samples sent to the output so far, and the size of the buffers it asks for.
  std::uint64_t samplesRendered();
  int bufferSamples() const { return bufferSamples_; }

 private:
  using Clock = std::chrono::steady_clock;

  SdlToneDevice() = default;
  bool openOutput();
  static void SDLCALL fillCallback(void* self, Uint8* stream, int length);
  void fill(std::int16_t* out, std::size_t count);
  void afterTick() override;
  void keepTimeWhileStalled(std::uint64_t& fillsSeen);
  bool tickMet();

  std::unique_ptr<SdlLibrary> sdl_;
  SDL_AudioDeviceID device_ = 0;
  int bufferSamples_ = 0;

  // Under the device lock (held by SDL around the callback).
  ToneRenderer renderer_;
  const std::function<bool()>* waiterDone_ = nullptr;
  bool waiterMet_ = false;
  std::uint64_t fills_ = 0;
  Clock::time_point lastProgressAt_;

  // Under wakeMutex_: the callback's note that the waiter's condition was met. Taken after
  // the device lock and never the other way round.
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace platform
