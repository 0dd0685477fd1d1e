/*
 * Opens the library and fills a table of function and interface pointers from the lists in the
 * header; load() hands the table out only when every entry was found, so callers need not test
 * single pointers.
 */
#include "platform/window/wayland_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The name the library's run-time package installs it under (libwayland-client0).
constexpr const char* kLibraryName = "libwayland-client.so.0";

}  // namespace

std::unique_ptr<WaylandLibrary> WaylandLibrary::load() {
  // RTLD_NODELETE keeps the code mapped, so the pointers outlive the object holding them.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return nullptr;
  std::unique_ptr<WaylandLibrary> library(new WaylandLibrary());
  bool complete = true;
// For display_flush this looks up wl_display_flush and stores it in library->display_flush; one
// missing name leaves complete false for good.
#define NUMERANDIA_WAYLAND_LOOK_UP(name)                                                  \
  library->name = reinterpret_cast<decltype(&::wl_##name)>(::dlsym(handle, "wl_" #name)); \
  complete = complete && library->name != nullptr;
  NUMERANDIA_WAYLAND_FUNCTIONS(NUMERANDIA_WAYLAND_LOOK_UP)
#undef NUMERANDIA_WAYLAND_LOOK_UP
#define NUMERANDIA_WAYLAND_LOOK_UP(name)                                           \
  library->name##Interface =                                                       \
      static_cast<const wl_interface*>(::dlsym(handle, "wl_" #name "_interface")); \
  complete = complete && library->name##Interface != nullptr;
  NUMERANDIA_WAYLAND_INTERFACES(NUMERANDIA_WAYLAND_LOOK_UP)
#undef NUMERANDIA_WAYLAND_LOOK_UP
  if (!complete) return nullptr;
  return library;
}

}  // namespace platform
