// Whether SDL itself can sound where this process's environment points it, apart from the
// game's own output through SDL: SDL's audio opened plainly (48,000 Hz mono, 16-bit) on its
// default output and asked for samples. A test of the game's output through SDL skips, with
// the reason, where SDL cannot sound at all, and fails where SDL can but the game's output
// does not.
//
//   if (const auto why = support::whySdlCannotSound()) GTEST_SKIP() << *why;
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace support {

// Nothing when SDL's output asked for samples within `timeout`; otherwise why it did not.
std::optional<std::string> whySdlCannotSound(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace support
