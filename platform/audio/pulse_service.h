// Which program answers on the socket of the PulseAudio protocol that the audio library
// connects to by default: PulseAudio itself, or PipeWire's service for that protocol. They
// start a new stream differently.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/tone_renderer.h"

namespace platform {

enum class PulseService { unknown, pulseAudio, pipeWire };

// PulseAudio may drop up to one block of its sink at a new stream's start (up to 8 ms with a
// listener asking for 10 ms blocks), so an output through it begins every opening with 10 ms
// of silence. PipeWire's service starts a stream at its first sample and goes without it, a
// shorter way from the key to the ear; every other output, and a server that cannot be told,
// keeps it.
inline constexpr std::size_t kServerLeadInSamples = ToneRenderer::kSampleRate / 100;
std::size_t leadInSamplesFor(PulseService service);

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The local socket the protocol's client library connects to, as it finds it from the
// environment: a PULSE_SERVER that names one local socket, else the user's runtime folder.
// None when the server is named in any other way (over the network, several of them).
std::optional<std::string> pulseSocketPath(const EnvironmentLookup& environment);

// Whether there is a socket at that path (whoever listens on it, if anyone).
bool pulseSocketPresent(const EnvironmentLookup& environment);

// Who listens on the local socket at `path`, by the name of the process that accepts on it.
// Unknown when nothing listens or that process cannot be seen (from a sandbox, say).
PulseService pulseServiceAt(const std::string& path);

// Tells which service listens on the protocol's socket, asking it only when the socket there
// is new (a server started since): every question is a connection the server sets up and
// tears down, which holds up a PipeWire service's streams for several milliseconds.
class PulseServiceProbe {
 public:
  PulseService current(const EnvironmentLookup& environment);

 private:
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  PulseService service_ = PulseService::unknown;
};

}  // namespace platform
