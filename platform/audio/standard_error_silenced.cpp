/*
 * Swaps the process's standard error descriptor for /dev/null and restores it from a duplicate, so
 * every thread is affected meanwhile.
 */
#include "platform/audio/standard_error_silenced.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

StandardErrorSilenced::StandardErrorSilenced() {
  // Text buffered earlier still goes to the original destination.
  std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

StandardErrorSilenced::~StandardErrorSilenced() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace platform
