// An audio output through SDL's audio subsystem alone (no window, no video): the game's where
// no server of the PulseAudio protocol answers, or where SDL_AUDIODRIVER names another of
// SDL's drivers (see SystemToneOutput). SDL is loaded by prepare() or the first open, on the thread
// that opens, and its audio subsystem runs only while the output is open: a closed output leaves no
// thread of SDL's or of the sound system's behind.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio/pulse_service.h"
#include "platform/audio/tone_output.h"
#include "platform/sdl/sdl_library.h"
#include "platform/tone_renderer.h"

namespace platform {

class SdlToneOutput : public ToneOutput {
 public:
  // 10.7 ms of samples: a short way from the tone to the ear.
  static constexpr Uint16 kBufferSamples = 512;

  SdlToneOutput() = default;
  // Closes the output if open. Call it on the thread that opened it.
  ~SdlToneOutput() override;
  SdlToneOutput(const SdlToneOutput&) = delete;
  SdlToneOutput& operator=(const SdlToneOutput&) = delete;

  // Opens the default output as 48,000 Hz mono signed 16-bit (SDL converts where the output
  // differs) and starts it. Nothing the audio libraries print meanwhile reaches the terminal,
  // and SDL installs no signal handlers. SDL_AUDIODRIVER, read by SDL, chooses another output.
  bool open(Listener& listener) override;
  // Loads SDL, without starting any of it, and asks which sound server is there.
  void prepare() override;
  void close() override;
  // SDL reports an output whose device went away (a sound server that ended) as stopped.
  bool lost() override;
  std::size_t leadInSamples() const override { return leadInSamples_; }

 private:
  static void SDLCALL fillCallback(void* output, Uint8* stream, int length);
  bool startAudio();
  void stopAudio();
  std::size_t leadInForCurrentDriver();

  std::unique_ptr<SdlLibrary> sdl_;
  SDL_AudioDeviceID device_ = 0;
  // Set by open() before SDL's audio thread starts, used by that thread alone until close().
  Listener* listener_ = nullptr;
  bool realTimeAsked_ = false;
  std::size_t leadInSamples_ = kServerLeadInSamples;  // set by open() before SDL's thread asks
  PulseServiceProbe pulseService_;
};

}  // namespace platform
