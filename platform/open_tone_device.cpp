/*
 * Tries the SDL output first; a null result from it leads to the silent device.
 */
#include "platform/open_tone_device.h"

#include "platform/sdl_tone_device.h"
#include "platform/silent_tone_device.h"

namespace platform {

std::unique_ptr<console::ToneDevice> openToneDevice() {
  if (auto output = SdlToneDevice::open()) return output;
  return std::make_unique<SilentToneDevice>();
}

}  // namespace platform
