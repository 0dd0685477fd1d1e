/*
 * Opens SDL at run time and fills one function pointer for each name in the header's list, handing
 * out an object only when all were found.
 */
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The name the SDL 2 run-time package installs under (libsdl2-2.0-0).
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

}  // namespace

std::unique_ptr<SdlLibrary> SdlLibrary::load() {
  std::unique_ptr<SdlLibrary> library(new SdlLibrary());
  // RTLD_NOW resolves the library's own symbols here, so an unusable one fails at load and not at
  // a later call.
  library->handle_ = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library->handle_ == nullptr) return nullptr;
  bool complete = true;
#define NUMERANDIA_SDL_LOOK_UP(name)                                                      \
  library->name =                                                                         \
      reinterpret_cast<decltype(&::SDL_##name)>(::dlsym(library->handle_, "SDL_" #name)); \
  complete = complete && library->name != nullptr;
  NUMERANDIA_SDL_FUNCTIONS(NUMERANDIA_SDL_LOOK_UP)
#undef NUMERANDIA_SDL_LOOK_UP
  if (!complete) return nullptr;
  return library;
}

// The handle is not closed, so function pointers copied from the object outlive it.
SdlLibrary::~SdlLibrary() = default;

void* SdlLibrary::function(const char* name) const {
  return ::dlsym(handle_, name);
}

}  // namespace platform
