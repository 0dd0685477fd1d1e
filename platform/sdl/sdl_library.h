// The SDL library, loaded only by the parts of the program that use it (the audio output and
// the window), so that a game in the terminal starts with none of the fifty libraries SDL
// brings in. SDL's headers give the types; the functions are looked up when it is loaded.
#pragma once

#include <SDL2/SDL.h>

#include <memory>

namespace platform {

// Every SDL function the program calls, by its name without the SDL_ prefix. A part that
// needs one more adds it here.
#define NUMERANDIA_SDL_FUNCTIONS(X) \
  X(CloseAudioDevice)               \
  X(CreateRGBSurfaceWithFormatFrom) \
  X(CreateWindow)                   \
  X(DestroyWindow)                  \
  X(FillRect)                       \
  X(FreeSurface)                    \
  X(GetAudioDeviceStatus)           \
  X(GetCurrentAudioDriver)          \
  X(GetCurrentVideoDriver)          \
  X(GetDisplayUsableBounds)         \
  X(GetError)                       \
  X(GetWindowFlags)                 \
  X(GetWindowSize)                  \
  X(GetWindowSurface)               \
  X(InitSubSystem)                  \
  X(LockSurface)                    \
  X(LogSetOutputFunction)           \
  X(MapRGB)                         \
  X(OpenAudioDevice)                \
  X(PauseAudioDevice)               \
  X(PeepEvents)                     \
  X(PumpEvents)                     \
  X(Quit)                           \
  X(QuitSubSystem)                  \
  X(SetHint)                        \
  X(SetWindowFullscreen)            \
  X(SetWindowIcon)                  \
  X(SetWindowMinimumSize)           \
  X(SetWindowSize)                  \
  X(ShowCursor)                     \
  X(StartTextInput)                 \
  X(TLSCleanup)                     \
  X(UnlockSurface)                  \
  X(UpdateWindowSurface)            \
  X(UpdateWindowSurfaceRects)       \
  X(WaitEventTimeout)               \
  X(WasInit)

class SdlLibrary {
 public:
  // Loads the SDL 2 library and looks up every function above; nullptr when the library or
  // one of its functions is missing. Each object holds the library loaded; the library itself
  // stays mapped until the process ends (libraries it brings in keep handlers there).
  static std::unique_ptr<SdlLibrary> load();
  ~SdlLibrary();
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;

  // The function `name` ("SDL_GetWindowWMInfo"), for one whose header the rest of the program
  // had better not include; nullptr when the library lacks it.
  void* function(const char* name) const;

#define NUMERANDIA_SDL_DECLARE(name) decltype(&::SDL_##name) name = nullptr;
  NUMERANDIA_SDL_FUNCTIONS(NUMERANDIA_SDL_DECLARE)
#undef NUMERANDIA_SDL_DECLARE

 private:
  SdlLibrary() = default;

  void* handle_ = nullptr;
};

}  // namespace platform
