#include "platform/audio/sdl_tone_output.h"

#include <dlfcn.h>
#include <cstdlib>
#include <string_view>

#include "platform/audio/pulse_service.h"
#include "platform/audio/real_time_thread.h"
#include "platform/audio/standard_error_silenced.h"
#include "platform/process_signals_blocked.h"
#include "platform/tone_renderer.h"

namespace platform {

namespace {

void dropSdlMessage(void*, int, SDL_LogPriority, const char*) {}

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports underruns from the audio thread to the standard error long after the output
// is open; a handler that drops its messages keeps them off the game's screen. Only when SDL
// has loaded the library: it is never loaded for this alone.
void silenceAlsaIfLoaded() {
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (void* symbol = ::dlsym(alsa, "snd_lib_error_set_handler"); symbol != nullptr) {
    reinterpret_cast<SetHandler>(symbol)(dropAlsaMessage);
  }
  ::dlclose(alsa);
}

}  // namespace

SdlToneOutput::~SdlToneOutput() {
  close();
  // SDL keeps data of its own for every thread that calls it, and frees it by itself only for
  // the threads it started.
  if (sdl_ != nullptr) sdl_->TLSCleanup();
}

void SdlToneOutput::prepare() {
  if (sdl_ == nullptr) sdl_ = SdlLibrary::load();
  pulseService_.current(&std::getenv);
}

bool SdlToneOutput::open(Listener& listener) {
  if (device_ != 0) return true;
  prepare();
  if (sdl_ == nullptr) return false;
  SdlLibrary& sdl = *sdl_;
  const StandardErrorSilenced quiet;
  // The threads SDL and the audio libraries start keep away from the process's signals.
  const ProcessSignalsBlocked blocked;
  if (!startAudio()) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = ToneRenderer::kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = fillCallback;
  wanted.userdata = this;
  listener_ = &listener;
  realTimeAsked_ = false;
  SDL_AudioSpec obtained{};
  // No changes allowed: where the output differs, SDL converts, and the samples keep their
  // rate.
  device_ = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    stopAudio();
    return false;
  }
  silenceAlsaIfLoaded();
  leadInSamples_ = leadInForCurrentDriver();
  sdl.PauseAudioDevice(device_, 0);
  return true;
}

void SdlToneOutput::close() {
  if (device_ == 0) return;
  const StandardErrorSilenced quiet;
  sdl_->CloseAudioDevice(device_);
  device_ = 0;
  stopAudio();
}

bool SdlToneOutput::lost() {
  return device_ != 0 && sdl_->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

// The audio subsystem starts afresh for every open, so that a sound server that has come
// (back) since the last one is found, and stops with every close, so that none of its threads
// stays behind. SDL forgets its hints when it quits: they are given each time.
bool SdlToneOutput::startAudio() {
  SdlLibrary& sdl = *sdl_;
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Numerandia");
  // The audio thread runs in real time so that its buffers stay filled however busy the
  // machine is (see scheduleThisThreadInRealTime). Where the process may not put it there
  // itself, SDL asks the desktop's real-time service; where it may, SDL is kept from asking,
  // since its first ask can stall the output's opening for a third of a second on a desktop
  // service that does not answer, and the first warning would go unheard.
  sdl.SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, mayScheduleInRealTime() ? "0" : "1");
  sdl.LogSetOutputFunction(dropSdlMessage, nullptr);
  if (sdl.InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  stopAudio();
  return false;
}

void SdlToneOutput::stopAudio() {
  SdlLibrary& sdl = *sdl_;
  if (sdl.WasInit(SDL_INIT_AUDIO) != 0) sdl.QuitSubSystem(SDL_INIT_AUDIO);
  // The window may have SDL's video running; only when nothing is left does SDL quit.
  if (sdl.WasInit(0) == 0) sdl.Quit();
}

std::size_t SdlToneOutput::leadInForCurrentDriver() {
  const char* driver = sdl_->GetCurrentAudioDriver();
  if (driver == nullptr || std::string_view(driver) != "pulseaudio") return kServerLeadInSamples;
  return leadInSamplesFor(pulseService_.current(&std::getenv));
}

void SDLCALL SdlToneOutput::fillCallback(void* output, Uint8* stream, int length) {
  auto& self = *static_cast<SdlToneOutput*>(output);
  if (!self.realTimeAsked_) {
    scheduleThisThreadInRealTime();
    self.realTimeAsked_ = true;
  }
  // The stream holds signed 16-bit samples, as opened; SDL allocates it suitably aligned.
  self.listener_->fill(reinterpret_cast<std::int16_t*>(stream),
                       static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

}  // namespace platform
