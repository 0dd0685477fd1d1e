/*
 * Loads the library at run time and fills one function pointer for each entry of the header's
 * list, giving up with null if one is absent.
 */
#include "platform/audio/pulse_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The name the library's run-time package installs it under (libpulse0).
constexpr const char* kLibraryName = "libpulse.so.0";

}  // namespace

std::unique_ptr<PulseLibrary> PulseLibrary::load() {
  std::unique_ptr<PulseLibrary> library(new PulseLibrary());
  library->handle_ = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library->handle_ == nullptr) return nullptr;
  bool complete = true;
// For context_new this looks up "pa_context_new" and casts it to the type of ::pa_context_new;
// decltype does not evaluate the name, so this needs no link to the library.
#define NUMERANDIA_PULSE_LOOK_UP(name)                                                  \
  library->name =                                                                       \
      reinterpret_cast<decltype(&::pa_##name)>(::dlsym(library->handle_, "pa_" #name)); \
  complete = complete && library->name != nullptr;
  NUMERANDIA_PULSE_FUNCTIONS(NUMERANDIA_PULSE_LOOK_UP)
#undef NUMERANDIA_PULSE_LOOK_UP
  if (!complete) return nullptr;
  return library;
}

}  // namespace platform
