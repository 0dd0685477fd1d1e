// The system's audio output: straight through the PulseAudio protocol where a server answers
// on it (PulseAudio, or PipeWire's service for it), else through SDL, which finds whatever
// else there is (ALSA, say). Chosen afresh at every opening, so that a server started or
// ended since is found.
#pragma once

#include <cstddef>

#include "platform/audio/pulse_tone_output.h"
#include "platform/audio/sdl_tone_output.h"
#include "platform/audio/tone_output.h"

namespace platform {

class SystemToneOutput : public ToneOutput {
 public:
  // SDL_AUDIODRIVER naming one of SDL's drivers other than its "pulseaudio" leaves the whole
  // choice to SDL (its "disk" driver writes the samples to a file, say).
  void prepare() override;
  bool open(Listener& listener) override;
  void close() override;
  bool lost() override { return current_ != nullptr && current_->lost(); }
  std::size_t leadInSamples() const override {
    return current_ != nullptr ? current_->leadInSamples() : kServerLeadInSamples;
  }

 private:
  static bool protocolWanted();

  PulseToneOutput pulse_;
  SdlToneOutput sdl_;
  // The output open, or being opened: set before it starts asking for samples.
  ToneOutput* current_ = nullptr;
};

}  // namespace platform
