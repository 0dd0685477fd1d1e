/*
 * Plays a listener's samples over one PulseAudio connection and stream, driven by the client
 * library's threaded main loop. open() builds the loop, the context and the stream in that order,
 * and sleeps on the loop until a state callback signals a change. From then on the write callback
 * pulls samples from the listener on the loop's thread. The state callbacks also raise the lost
 * flag, during opening and after it. Teardown runs in reverse order and needs that thread stopped,
 * or never started.
 */
#include "platform/audio/pulse_tone_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/audio/real_time_thread.h"
#include "platform/audio/standard_error_silenced.h"
#include "platform/process_signals_blocked.h"
#include "platform/tone_renderer.h"

namespace platform {

namespace {

// How the server lists the game and its stream (a desktop's volume control shows them).
constexpr const char* kApplicationName = "Numerandia";
constexpr const char* kStreamName = "Avvisi sonori";

// All bits set, the protocol's mark for a buffer value left to the server.
constexpr std::uint32_t kServerChooses = static_cast<std::uint32_t>(-1);

// An unconnected state counts as failed too, so the answer means something only after the connect
// call.
bool failedOrEnded(pa_context_state_t state) {
  return !PA_CONTEXT_IS_GOOD(state);
}
bool failedOrEnded(pa_stream_state_t state) {
  return !PA_STREAM_IS_GOOD(state);
}

}  // namespace

PulseToneOutput::~PulseToneOutput() {
  close();
}

void PulseToneOutput::prepare() {
  if (pulse_ == nullptr) pulse_ = PulseLibrary::load();
  // The answer is dropped here: asking early lets the probe remember it for open().
  pulseService_.current(&std::getenv);
}

bool PulseToneOutput::open(Listener& listener) {
  // An output already open keeps its first listener; the one passed now is ignored.
  if (mainloop_ != nullptr) return true;
  prepare();
  if (pulse_ == nullptr) return false;
  PulseLibrary& pulse = *pulse_;
  const StandardErrorSilenced quiet;
  // The library's thread keeps away from the process's signals.
  const ProcessSignalsBlocked blocked;
  listener_ = &listener;
  realTimeAsked_ = false;
  lost_.store(false, std::memory_order_relaxed);
  leadInSamples_ = leadInSamplesFor(pulseService_.current(&std::getenv));
  mainloop_ = pulse.threaded_mainloop_new();
  if (mainloop_ == nullptr) return false;
  context_ = pulse.context_new(pulse.threaded_mainloop_get_api(mainloop_), kApplicationName);
  if (context_ == nullptr) {
    release();
    return false;
  }
  pulse.context_set_state_callback(context_, onContextState, this);
  // The loop's thread does not run yet, so the context is set up without the lock, and a failure
  // needs release() alone.
  if (pulse.context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pulse.threaded_mainloop_start(mainloop_) < 0) {
    release();
    return false;
  }
  // From here the context and stream are shared with the loop's thread, so they are touched only
  // under its lock.
  pulse.threaded_mainloop_lock(mainloop_);
  const bool ready = waitUntilConnected() && startStream() && waitUntilStreamReady();
  pulse.threaded_mainloop_unlock(mainloop_);
  // Only after unlocking: stopping joins the loop's thread, which may need the lock to finish.
  if (!ready) close();
  return ready;
}

bool PulseToneOutput::waitUntilConnected() {
  for (;;) {
    // Read before each wait, since a signal sent before the wait began is not remembered, and a
    // wake-up may be for an intermediate state.
    const pa_context_state_t state = pulse_->context_get_state(context_);
    if (state == PA_CONTEXT_READY) return true;
    if (failedOrEnded(state)) return false;
    pulse_->threaded_mainloop_wait(mainloop_);
  }
}

// The server asks for a buffer's worth at once and then for each part the sink has taken; by
// default it starts playing once the first buffer is in.
bool PulseToneOutput::startStream() {
  PulseLibrary& pulse = *pulse_;
  const pa_sample_spec spec{
      .format = PA_SAMPLE_S16NE, .rate = ToneRenderer::kSampleRate, .channels = 1};
  stream_ = pulse.stream_new(context_, kStreamName, &spec, nullptr);
  if (stream_ == nullptr) return false;
  pulse.stream_set_state_callback(stream_, onStreamState, this);
  pulse.stream_set_write_callback(stream_, onWrite, this);
  // Lengths are in bytes: 512 samples of 2 bytes make a target of 1,024.
  const pa_buffer_attr buffer{.maxlength = kServerChooses,
                              .tlength = kBufferSamples * sizeof(std::int16_t),
                              .prebuf = kServerChooses,
                              .minreq = kServerChooses,
                              .fragsize = kServerChooses};
  return pulse.stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) >= 0;
}

bool PulseToneOutput::waitUntilStreamReady() {
  for (;;) {
    const pa_stream_state_t state = pulse_->stream_get_state(stream_);
    if (state == PA_STREAM_READY) return true;
    // A connection that drops also ends the wait, woken by onContextState().
    if (failedOrEnded(state) || failedOrEnded(pulse_->context_get_state(context_))) return false;
    pulse_->threaded_mainloop_wait(mainloop_);
  }
}

void PulseToneOutput::close() {
  if (mainloop_ == nullptr) return;
  const StandardErrorSilenced quiet;
  pulse_->threaded_mainloop_stop(mainloop_);
  release();
}

// With the library's thread stopped, or never started.
void PulseToneOutput::release() {
  PulseLibrary& pulse = *pulse_;
  // Callbacks are cleared before disconnecting, or a deliberate close could be recorded as a loss.
  if (stream_ != nullptr) {
    pulse.stream_set_state_callback(stream_, nullptr, nullptr);
    pulse.stream_set_write_callback(stream_, nullptr, nullptr);
    pulse.stream_disconnect(stream_);
    pulse.stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pulse.context_set_state_callback(context_, nullptr, nullptr);
    pulse.context_disconnect(context_);
    pulse.context_unref(context_);
    context_ = nullptr;
  }
  // Freed last, because the context works through this loop's API.
  pulse.threaded_mainloop_free(mainloop_);
  mainloop_ = nullptr;
  listener_ = nullptr;
}

void PulseToneOutput::onContextState(pa_context* context, void* output) {
  auto& self = *static_cast<PulseToneOutput*>(output);
  if (failedOrEnded(self.pulse_->context_get_state(context))) {
    self.lost_.store(true, std::memory_order_relaxed);
  }
  self.pulse_->threaded_mainloop_signal(self.mainloop_, 0);
}

void PulseToneOutput::onStreamState(pa_stream* stream, void* output) {
  auto& self = *static_cast<PulseToneOutput*>(output);
  if (failedOrEnded(self.pulse_->stream_get_state(stream))) {
    self.lost_.store(true, std::memory_order_relaxed);
  }
  self.pulse_->threaded_mainloop_signal(self.mainloop_, 0);
}

void PulseToneOutput::onWrite(pa_stream*, std::size_t bytes, void* output) {
  static_cast<PulseToneOutput*>(output)->write(bytes);
}

// The samples go straight into the library's own memory for the stream: no copy, and nothing
// allocated here.
void PulseToneOutput::write(std::size_t bytes) {
  // Asked from inside the callback because it applies to the calling thread, and once per opening
  // because each has a new thread.
  if (!realTimeAsked_) {
    scheduleThisThreadInRealTime();
    realTimeAsked_ = true;
  }
  PulseLibrary& pulse = *pulse_;
  // With 1,024 bytes asked and 600 offered, the first pass writes 300 samples and leaves 424 bytes
  // for the next.
  while (bytes >= sizeof(std::int16_t)) {
    void* memory = nullptr;
    std::size_t size = bytes;
    if (pulse.stream_begin_write(stream_, &memory, &size) < 0 || memory == nullptr) return;
    const std::size_t count = std::min(size, bytes) / sizeof(std::int16_t);
    // Without this exit `bytes` would never shrink and the loop would spin; cancelling hands the
    // memory back.
    if (count == 0) {
      pulse.stream_cancel_write(stream_);
      return;
    }
    listener_->fill(static_cast<std::int16_t*>(memory), count);
    const std::size_t written = count * sizeof(std::int16_t);
    if (pulse.stream_write(stream_, memory, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= written;
  }
}

}  // namespace platform
