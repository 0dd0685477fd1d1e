#include "platform/terminal_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

// The write end of the resize note pipe, for the signal handler; -1 while no TerminalKeys
// exists.
volatile std::sig_atomic_t gResizeNoteFd = -1;

// Only takes a note: one byte into the pipe, which wakes the poll() of the reading thread. A
// full pipe already holds a note, so a failed write loses nothing.
extern "C" void noteResize(int) {
  const int savedErrno = errno;
  const char note = 'w';
  if (gResizeNoteFd >= 0 && write(gResizeNoteFd, &note, 1) < 0) {
    // Nothing to do: see above.
  }
  errno = savedErrno;
}

constexpr std::size_t kReadSize = 4096;
constexpr std::int64_t kNanosPerMicro = 1'000;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;

timespec durationToTimespec(console::Micros duration) {
  const std::int64_t micros = std::max<std::int64_t>(duration.count(), 0);
  return timespec{static_cast<time_t>(micros / kMicrosPerSecond),
                  static_cast<long>((micros % kMicrosPerSecond) * kNanosPerMicro)};
}

[[noreturn]] void throwSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TerminalKeys::TerminalKeys(int inputFd, console::MachineClock& clock)
    : inputFd_(inputFd), clock_(clock) {
  if (gResizeNoteFd >= 0) throw std::logic_error("TerminalKeys: only one instance at a time");
  decoded_.reserve(kReadSize);
  // The pipe is ours alone, so it may be non-blocking: the handler must never wait on it.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throwSystemError("resize note pipe");
  resizeNoteRead_ = pipeFds[0];
  resizeNoteWrite_ = pipeFds[1];
  gResizeNoteFd = resizeNoteWrite_;

  struct sigaction action {};
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the terminal's writes go on; poll() still wakes
  if (sigaction(SIGWINCH, &action, &previousWinchAction_) != 0) {
    const int savedErrno = errno;
    gResizeNoteFd = -1;
    close(resizeNoteRead_);
    close(resizeNoteWrite_);
    errno = savedErrno;
    throwSystemError("SIGWINCH handler");
  }
}

TerminalKeys::~TerminalKeys() {
  sigaction(SIGWINCH, &previousWinchAction_, nullptr);
  gResizeNoteFd = -1;
  close(resizeNoteRead_);
  close(resizeNoteWrite_);
}

void TerminalKeys::collectKeys(console::KeyQueue& queue) {
  if (gone_) throw console::KeyboardGone{};
  const timespec noWait{};
  if (pollInputAndResize(&noWait) != 0) readInput();
  if (decoder_.deadline()) decoder_.flush(clock_.now(), decoded_);
  queue.insert(queue.end(), decoded_.begin(), decoded_.end());
  decoded_.clear();
  if (gone_) throw console::KeyboardGone{};
}

void TerminalKeys::waitForKeys(console::Micros deadline) {
  if (gone_) throw console::KeyboardGone{};
  if (const auto settleAt = decoder_.deadline()) deadline = std::min(deadline, *settleAt);
  if (deadline == console::Micros::max()) {
    pollInputAndResize(nullptr);
    return;
  }
  const timespec timeout = durationToTimespec(deadline - clock_.now());
  pollInputAndResize(&timeout);
}

// Polls the input and the resize note for up to `timeout` (nullptr: no limit) and runs the
// resize handler if a note came. Returns the input's poll events: 0 when it has nothing (or
// the wait was interrupted), otherwise input, a hang-up or an error, which a read tells apart.
short TerminalKeys::pollInputAndResize(const timespec* timeout) {
  std::array<pollfd, 2> fds = {{{inputFd_, POLLIN, 0}, {resizeNoteRead_, POLLIN, 0}}};
  if (ppoll(fds.data(), fds.size(), timeout, nullptr) <= 0) return 0;
  if ((fds[1].revents & POLLIN) != 0) {
    drainResizeNotes();
    if (resizeHandler_) resizeHandler_();
  }
  return fds[0].revents;
}

void TerminalKeys::readInput() {
  std::array<char, kReadSize> buffer;
  const ssize_t count = read(inputFd_, buffer.data(), buffer.size());
  if (count > 0) {
    decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), clock_.now(),
                  decoded_);
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of input, or EIO from a terminal that hung up: no key can come any more. Any other
  // error would repeat on every read, so it counts the same rather than spinning.
  gone_ = true;
}

void TerminalKeys::drainResizeNotes() {
  std::array<char, 64> notes;
  while (read(resizeNoteRead_, notes.data(), notes.size()) > 0) {
  }
}

}  // namespace platform
