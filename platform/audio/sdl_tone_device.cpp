#include "platform/audio/sdl_tone_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/process_signals_blocked.h"
#include "platform/sdl/sdl_library.h"

namespace platform {

namespace {

// 10.7 ms of samples: a short way from the tick to the ear.
constexpr Uint16 kBufferSamples = 512;
// An output that has asked for no samples for this long has stopped; the ticks then go on by
// the steady clock, so that no wait for tones hangs on it.
constexpr auto kStallTimeout = std::chrono::milliseconds(200);

// While alive, the standard error goes to /dev/null: audio libraries report their probing of
// devices there, and the terminal is showing the game.
class StandardErrorSilenced {
 public:
  StandardErrorSilenced() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~StandardErrorSilenced() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_ = -1;
};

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

void quitSdlIfUnused(SdlLibrary& sdl) {
  if (sdl.WasInit(0) == 0) sdl.Quit();
}

}  // namespace

std::unique_ptr<SdlToneDevice> SdlToneDevice::open() {
  std::unique_ptr<SdlToneDevice> device(new SdlToneDevice());
  device->sdl_ = SdlLibrary::load();
  if (device->sdl_ == nullptr) return nullptr;
  const bool opened = device->openOutput();
  // SDL keeps data of its own for every thread that calls it, and frees it by itself only for
  // the threads it started; the caller's thread may end once the output is open.
  device->sdl_->TLSCleanup();
  if (!opened) return nullptr;
  return device;
}

bool SdlToneDevice::openOutput() {
  SdlLibrary& sdl = *sdl_;
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Numerandia");
  sdl.LogSetOutputFunction(dropSdlMessage, nullptr);
  const StandardErrorSilenced quiet;
  // The threads SDL and the audio libraries start keep away from the process's signals.
  const ProcessSignalsBlocked blocked;
  if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quitSdlIfUnused(sdl);
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = ToneRenderer::kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = fillCallback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // No changes allowed: where the output differs, SDL converts, and the samples keep their
  // rate.
  device_ = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
    quitSdlIfUnused(sdl);
    return false;
  }
  bufferSamples_ = obtained.samples;
  silenceAlsaIfLoaded();
  lastProgressAt_ = Clock::now();
  sdl.PauseAudioDevice(device_, 0);
  return true;
}

SdlToneDevice::~SdlToneDevice() {
  if (device_ == 0) return;
  const StandardErrorSilenced quiet;
  sdl_->CloseAudioDevice(device_);
  sdl_->QuitSubSystem(SDL_INIT_AUDIO);
  quitSdlIfUnused(*sdl_);
}

void SdlToneDevice::attach(console::ToneTicker& ticker) {
  withTickHeld([&] { renderer_.setTicker(&ticker); });
}

void SdlToneDevice::detach() {
  withTickHeld([&] { renderer_.setTicker(nullptr); });
}

void SdlToneDevice::pauseOutput(bool paused) {
  sdl_->PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlToneDevice::withTickHeld(const std::function<void()>& action) {
  sdl_->LockAudioDevice(device_);
  action();
  sdl_->UnlockAudioDevice(device_);
}

void SdlToneDevice::waitUntil(const std::function<bool()>& done) {
  {
    const std::lock_guard lock(wakeMutex_);
    woken_ = false;
  }
  bool met = false;
  std::uint64_t fillsSeen = 0;
  withTickHeld([&] {
    met = done();
    if (!met) waiterDone_ = &done;
    fillsSeen = fills_;
  });
  if (met) return;
  std::unique_lock lock(wakeMutex_);
  while (!wake_.wait_for(lock, kStallTimeout, [this] { return woken_; })) {
    lock.unlock();
    keepTimeWhileStalled(fillsSeen);
    const bool metMeanwhile = tickMet();
    lock.lock();
    if (metMeanwhile) woken_ = true;
  }
}

std::uint64_t SdlToneDevice::samplesRendered() {
  std::uint64_t samples = 0;
  withTickHeld([&] { samples = renderer_.samplesDone(); });
  return samples;
}

void SDLCALL SdlToneDevice::fillCallback(void* self, Uint8* stream, int length) {
  // The stream holds signed 16-bit samples, as opened; SDL allocates it suitably aligned.
  static_cast<SdlToneDevice*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

// Runs with the device lock held by SDL.
void SdlToneDevice::fill(std::int16_t* out, std::size_t count) {
  renderer_.render(out, count, *this);
  ++fills_;
  lastProgressAt_ = Clock::now();
  if (!waiterMet_) return;
  waiterMet_ = false;
  {
    const std::lock_guard lock(wakeMutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

void SdlToneDevice::afterTick() {
  if (waiterDone_ == nullptr || !(*waiterDone_)()) return;
  waiterDone_ = nullptr;
  waiterMet_ = true;
}

// When the output has asked for nothing since the last look, runs the ticks that the steady
// clock says are due, as the output would have.
void SdlToneDevice::keepTimeWhileStalled(std::uint64_t& fillsSeen) {
  withTickHeld([&] {
    if (fills_ != fillsSeen) {
      fillsSeen = fills_;
      return;
    }
    const auto now = Clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - lastProgressAt_);
    const auto samples =
        static_cast<std::uint64_t>(elapsed.count()) * ToneRenderer::kSampleRate / 1'000'000;
    renderer_.skip(samples, *this);
    lastProgressAt_ = now;
  });
}

bool SdlToneDevice::tickMet() {
  bool met = false;
  withTickHeld([&] {
    met = waiterMet_;
    waiterMet_ = false;
  });
  return met;
}

}  // namespace platform
