// The client library of the PulseAudio protocol (spoken by PulseAudio and by PipeWire's
// service for it), loaded only by the audio output that uses it, on the thread that opens it.
// Its headers give the types; the functions are looked up when it is loaded.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

namespace platform {

// Every function of the library the program calls, by its name without the pa_ prefix.
#define NUMERANDIA_PULSE_FUNCTIONS(X) \
  X(context_connect)                  \
  X(context_disconnect)               \
  X(context_get_state)                \
  X(context_new)                      \
  X(context_set_state_callback)       \
  X(context_unref)                    \
  X(stream_begin_write)               \
  X(stream_cancel_write)              \
  X(stream_connect_playback)          \
  X(stream_disconnect)                \
  X(stream_get_state)                 \
  X(stream_new)                       \
  X(stream_set_state_callback)        \
  X(stream_set_write_callback)        \
  X(stream_unref)                     \
  X(stream_write)                     \
  X(threaded_mainloop_free)           \
  X(threaded_mainloop_get_api)        \
  X(threaded_mainloop_lock)           \
  X(threaded_mainloop_new)            \
  X(threaded_mainloop_signal)         \
  X(threaded_mainloop_start)          \
  X(threaded_mainloop_stop)           \
  X(threaded_mainloop_unlock)         \
  X(threaded_mainloop_wait)

class PulseLibrary {
 public:
  // Loads the library and looks up every function above; nullptr when the library or one of
  // its functions is missing. The library stays mapped until the process ends: its threads'
  // handlers may outlive this object.
  static std::unique_ptr<PulseLibrary> load();
  PulseLibrary(const PulseLibrary&) = delete;
  PulseLibrary& operator=(const PulseLibrary&) = delete;

#define NUMERANDIA_PULSE_DECLARE(name) decltype(&::pa_##name) name = nullptr;
  NUMERANDIA_PULSE_FUNCTIONS(NUMERANDIA_PULSE_DECLARE)
#undef NUMERANDIA_PULSE_DECLARE

 private:
  PulseLibrary() = default;
  void* handle_ = nullptr;
};

}  // namespace platform
