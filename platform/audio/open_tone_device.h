// The tone device the program plays on.
#pragma once

#include <memory>

#include "console/tone_device.h"

namespace platform {

// Starts opening the system's audio output in the background and returns at once. The tones
// sound on that output once it is open; where there is none, or it is not open by the first
// tone, a silent stand-in keeps the same timing (audible() then says false). Never fails.
std::unique_ptr<console::ToneDevice> openToneDevice();

}  // namespace platform
