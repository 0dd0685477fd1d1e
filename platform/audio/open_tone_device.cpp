/*
 * Hands the system's output over to a new AudioToneDevice, which owns it and keeps the default
 * limits.
 */
#include "platform/audio/open_tone_device.h"

#include "platform/audio/audio_tone_device.h"
#include "platform/audio/system_tone_output.h"

namespace platform {

std::unique_ptr<console::ToneDevice> openToneDevice() {
  return std::make_unique<AudioToneDevice>(std::make_unique<SystemToneOutput>());
}

}  // namespace platform
