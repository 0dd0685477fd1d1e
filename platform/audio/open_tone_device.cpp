#include "platform/audio/open_tone_device.h"

#include <chrono>

#include "platform/audio/opening_tone_device.h"
#include "platform/audio/sdl_tone_device.h"

namespace platform {

namespace {

// How long the first tone waits for an output still opening before it is left to the silent
// stand-in. An output opens in a few milliseconds, long before the first tone is asked for.
constexpr std::chrono::milliseconds kOpenPatience{250};

}  // namespace

std::unique_ptr<console::ToneDevice> openToneDevice() {
  return std::make_unique<OpeningToneDevice>(
      []() -> std::unique_ptr<console::ToneDevice> { return SdlToneDevice::open(); },
      kOpenPatience);
}

}  // namespace platform
