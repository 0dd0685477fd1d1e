/*
 * Tries the PulseAudio protocol first, unless the environment names another driver, and falls back
 * to SDL; current_ routes later calls to the one chosen.
 */
#include "platform/audio/system_tone_output.h"

#include <strings.h>

#include <cstdlib>

#include "platform/audio/pulse_service.h"

namespace platform {

bool SystemToneOutput::protocolWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || ::strcasecmp(driver, "pulseaudio") == 0;
}

// Loads only what the next opening is likely to use: SDL brings in some fifty libraries.
void SystemToneOutput::prepare() {
  const bool protocol = protocolWanted();
  if (protocol) pulse_.prepare();
  // Without a socket the protocol will probably fail, so SDL is made ready for the fallback.
  if (!protocol || !pulseSocketPresent(&std::getenv)) sdl_.prepare();
}

bool SystemToneOutput::open(Listener& listener) {
  if (current_ != nullptr) return true;
  if (protocolWanted()) {
    // The output's thread may call leadInSamples() before open() returns.
    current_ = &pulse_;
    if (pulse_.open(listener)) return true;
  }
  current_ = &sdl_;
  if (sdl_.open(listener)) return true;
  current_ = nullptr;
  return false;
}

void SystemToneOutput::close() {
  if (current_ == nullptr) return;
  current_->close();
  current_ = nullptr;
}

}  // namespace platform
