// The system's audio output straight through the PulseAudio protocol, to PulseAudio or to
// PipeWire's service for it: one connection and one stream for each opening, filled from the
// protocol library's own thread as the server asks. The library is loaded by prepare() or the
// first open, on the thread that opens; a closed output leaves none of its threads behind.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/audio/pulse_library.h"
#include "platform/audio/pulse_service.h"
#include "platform/audio/tone_output.h"

namespace platform {

class PulseToneOutput : public ToneOutput {
 public:
  // What the server is asked to hold ahead of the sink: 10.7 ms, a short way from the tone to
  // the ear and room enough for a busy machine.
  static constexpr std::size_t kBufferSamples = 512;

  PulseToneOutput() = default;
  // Closes the output if open.
  ~PulseToneOutput() override;
  PulseToneOutput(const PulseToneOutput&) = delete;
  PulseToneOutput& operator=(const PulseToneOutput&) = delete;

  // Loads the library, without starting any of it, and asks which server is there.
  void prepare() override;
  // Connects to the server the library finds by itself (PULSE_SERVER, the user's runtime
  // folder; it never starts one) and opens a stream of 48,000 Hz mono signed 16-bit samples
  // on its default sink; false when no server answers or it refuses the stream.
  bool open(Listener& listener) override;
  // Stops the library's thread and disconnects: what the server holds of the stream is
  // dropped. Does not wait for the server.
  void close() override;
  // The connection or the stream failed or ended (a server that ended, say).
  bool lost() override { return lost_.load(std::memory_order_relaxed); }
  std::size_t leadInSamples() const override { return leadInSamples_; }

 private:
  static void onContextState(pa_context* context, void* output);
  static void onStreamState(pa_stream* stream, void* output);
  static void onWrite(pa_stream* stream, std::size_t bytes, void* output);
  // With the library's lock held, until the connection and then the stream are ready.
  bool waitUntilConnected();
  bool startStream();
  bool waitUntilStreamReady();
  void write(std::size_t bytes);
  void release();

  std::unique_ptr<PulseLibrary> pulse_;
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Set by open() before the library's thread starts, used by that thread alone until close().
  Listener* listener_ = nullptr;
  bool realTimeAsked_ = false;
  std::size_t leadInSamples_ = kServerLeadInSamples;
  std::atomic<bool> lost_{false};
  PulseServiceProbe pulseService_;
};

}  // namespace platform
