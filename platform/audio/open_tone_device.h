// The tone device the program plays on.
#pragma once

#include <memory>

#include "console/tone_device.h"

namespace platform {

// The tone device on the system's audio output, which it opens only while tones sound (see
// AudioToneDevice). Returns at once: nothing is loaded or opened until the first tone, and
// where there is no output the tones keep their timing unheard (audible() then says false).
// Never fails.
std::unique_ptr<console::ToneDevice> openToneDevice();

}  // namespace platform
