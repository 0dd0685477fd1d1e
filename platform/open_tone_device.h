// The tone device the program plays on.
#pragma once

#include <memory>

#include "console/tone_device.h"

namespace platform {

// The system's audio output when one can be opened, else a silent stand-in with the same
// timing. Never fails and never waits for the audio system for long.
std::unique_ptr<console::ToneDevice> openToneDevice();

}  // namespace platform
