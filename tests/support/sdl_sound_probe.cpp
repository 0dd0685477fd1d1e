/*
 * Finds out whether SDL can play sound here by trying it: it loads SDL, starts its audio, opens
 * the default output and waits until that output has asked for samples twice. Requests is shared
 * by two threads: SDL's audio thread counts in the callback, and the probing thread waits on the
 * condition variable. A step that fails returns its reason as text.
 */
#include "support/sdl_sound_probe.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/sdl/sdl_library.h"

namespace support {

namespace {

// Counts SDL's requests for samples, and answers each with silence.
struct Requests {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;

  static void SDLCALL fill(void* self, Uint8* stream, int length) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    auto& requests = *static_cast<Requests*>(self);
    {
      const std::lock_guard lock(requests.mutex);
      ++requests.count;
    }
    requests.arrived.notify_all();
  }
};

// SDL's audio subsystem for the length of the probe; SDL quits if nothing else of it runs.
class SdlAudio {
 public:
  explicit SdlAudio(platform::SdlLibrary& sdl) : sdl_(sdl) {
    // Set before the subsystem starts, because SDL reads this hint while initialising and would
    // otherwise install its own SIGINT and SIGTERM handlers in the test process.
    sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started_ = sdl_.InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~SdlAudio() {
    if (device_ != 0) sdl_.CloseAudioDevice(device_);
    if (started_) sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    if (sdl_.WasInit(0) == 0) sdl_.Quit();
  }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool started() const { return started_; }
  bool open(Requests& requests) {
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = Requests::fill;
    wanted.userdata = &requests;
    SDL_AudioSpec obtained{};
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    // SDL opens a device paused, and the callback is not called until it is unpaused.
    if (device_ != 0) sdl_.PauseAudioDevice(device_, 0);
    return device_ != 0;
  }
  std::string driver() const {
    const char* name = sdl_.GetCurrentAudioDriver();
    return name != nullptr ? name : "none";
  }
  std::string error() const { return sdl_.GetError(); }

 private:
  platform::SdlLibrary& sdl_;
  bool started_ = false;
  SDL_AudioDeviceID device_ = 0;
};

std::optional<std::string> probe(platform::SdlLibrary& sdl, std::chrono::milliseconds timeout) {
  // Destruction runs backwards: the lock lets go of the mutex, then audio closes the device, then
  // requests goes. Closing waits for a running callback, so a mutex still held there could
  // deadlock, and requests destroyed earlier would leave the callback a dangling pointer.
  Requests requests;
  SdlAudio audio(sdl);
  if (!audio.started()) return "SDL's audio does not start: " + audio.error();
  if (!audio.open(requests)) {
    return "SDL opens no output (driver " + audio.driver() + "): " + audio.error();
  }
  std::unique_lock lock(requests.mutex);
  if (!requests.arrived.wait_for(lock, timeout, [&] { return requests.count >= 2; })) {
    return "SDL's output (driver " + audio.driver() + ") asks for no samples within " +
           std::to_string(timeout.count()) + " ms";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> whySdlCannotSound(std::chrono::milliseconds timeout) {
  const std::unique_ptr<platform::SdlLibrary> sdl = platform::SdlLibrary::load();
  if (sdl == nullptr) return "SDL 2 cannot be loaded (Debian package libsdl2-2.0-0)";
  std::optional<std::string> why = probe(*sdl, timeout);
  // SDL keeps data of its own for this thread too, which it frees only when told.
  sdl->TLSCleanup();
  return why;
}

}  // namespace support
