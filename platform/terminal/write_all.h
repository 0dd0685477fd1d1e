// Writing a whole buffer to a descriptor that may be a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Writes all of `bytes` to `fd`, going on after partial writes and interrupted calls, and
// waiting in poll() while a non-blocking descriptor is full. Returns false when the descriptor
// refuses for good (the terminal hung up). Async-signal-safe: it only calls write and poll.
bool writeAll(int fd, const char* bytes, std::size_t size);
inline bool writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, bytes.data(), bytes.size());
}

}  // namespace platform
