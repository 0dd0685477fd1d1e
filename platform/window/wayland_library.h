// The Wayland client library, loaded only where the window is on Wayland (it is the library
// SDL's Wayland driver has loaded already): the few calls that put the window's pixels into
// buffers of shared memory. Its headers give the types and the requests' numbers; the calls
// and the interfaces are looked up when it is loaded.
#pragma once

#include <wayland-client.h>

#include <memory>

namespace platform {

// Every call of the library the window makes, by its name without the wl_ prefix.
#define NUMERANDIA_WAYLAND_FUNCTIONS(X)  \
  X(display_create_queue)                \
  X(display_dispatch_queue_pending)      \
  X(display_flush)                       \
  X(display_roundtrip_queue)             \
  X(event_queue_destroy)                 \
  X(proxy_add_listener)                  \
  X(proxy_create_wrapper)                \
  X(proxy_destroy)                       \
  X(proxy_marshal)                       \
  X(proxy_marshal_constructor)           \
  X(proxy_marshal_constructor_versioned) \
  X(proxy_set_queue)                     \
  X(proxy_wrapper_destroy)

// And every interface it names.
#define NUMERANDIA_WAYLAND_INTERFACES(X) \
  X(buffer)                              \
  X(registry)                            \
  X(shm)                                 \
  X(shm_pool)

class WaylandLibrary {
 public:
  // Loads the library and looks everything above up; nullptr when it or one of them is
  // missing. The library stays mapped until the process ends.
  static std::unique_ptr<WaylandLibrary> load();

#define NUMERANDIA_WAYLAND_DECLARE(name) decltype(&::wl_##name) name = nullptr;
  NUMERANDIA_WAYLAND_FUNCTIONS(NUMERANDIA_WAYLAND_DECLARE)
#undef NUMERANDIA_WAYLAND_DECLARE
#define NUMERANDIA_WAYLAND_DECLARE(name) const wl_interface* name##Interface = nullptr;
  NUMERANDIA_WAYLAND_INTERFACES(NUMERANDIA_WAYLAND_DECLARE)
#undef NUMERANDIA_WAYLAND_DECLARE

 private:
  WaylandLibrary() = default;
};

}  // namespace platform
