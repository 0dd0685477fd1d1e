/*
 * Advances the pointer and shrinks the count by what each write() took until nothing is left, so
 * an empty buffer succeeds without a system call.
 */
#include "platform/terminal/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    // A write that returns 0 ends here too, since repeating it might never progress.
    return false;
  }
  return true;
}

}  // namespace platform
