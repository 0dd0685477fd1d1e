#include "platform/terminal/terminal_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

// The write end of the note pipe, for the signal handlers; -1 while no TerminalKeys exists.
volatile std::sig_atomic_t gNoteFd = -1;
// Which signals came since the reading thread last looked. The flags carry the notes; the
// pipe only wakes the reader's poll(), so a write that fails on a full pipe loses nothing.
std::atomic<bool> gResized{false};
std::atomic<bool> gContinued{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only takes a note: a flag, and one byte into the pipe.
extern "C" void noteSignal(int signalNumber) {
  const int savedErrno = errno;
  (signalNumber == SIGCONT ? gContinued : gResized).store(true);
  const char wake = 0;
  if (gNoteFd >= 0 && write(gNoteFd, &wake, 1) < 0) {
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
  if (gNoteFd >= 0) throw std::logic_error("TerminalKeys: only one instance at a time");
  decoded_.reserve(kReadSize);
  // The pipe is ours alone, so it may be non-blocking: the handlers must never wait on it.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throwSystemError("signal note pipe");
  noteRead_ = pipeFds[0];
  noteWrite_ = pipeFds[1];
  gNoteFd = noteWrite_;
  gResized.store(false);
  gContinued.store(false);
  try {
    installNoteHandler(SIGWINCH, previousWinchAction_);
    try {
      installNoteHandler(SIGCONT, previousContAction_);
    } catch (...) {
      sigaction(SIGWINCH, &previousWinchAction_, nullptr);
      throw;
    }
  } catch (...) {
    gNoteFd = -1;
    close(noteRead_);
    close(noteWrite_);
    throw;
  }
}

TerminalKeys::~TerminalKeys() {
  sigaction(SIGCONT, &previousContAction_, nullptr);
  sigaction(SIGWINCH, &previousWinchAction_, nullptr);
  gNoteFd = -1;
  close(noteRead_);
  close(noteWrite_);
}

void TerminalKeys::installNoteHandler(int signalNumber, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the terminal's writes go on; poll() still wakes
  if (sigaction(signalNumber, &action, &previous) != 0) throwSystemError("signal note handler");
}

void TerminalKeys::collectKeys(console::KeyQueue& queue) {
  if (gone_) throw console::KeyboardGone{};
  const timespec noWait{};
  if (pollInputAndNotes(&noWait) != 0) readInput();
  if (decoder_.deadline()) decoder_.flush(clock_.now(), decoded_);
  for (const console::KeyPress key : decoded_) queue.push(key);
  decoded_.clear();
  if (gone_) throw console::KeyboardGone{};
}

void TerminalKeys::waitForKeys(console::Micros deadline) {
  if (gone_) throw console::KeyboardGone{};
  if (const auto settleAt = decoder_.deadline()) deadline = std::min(deadline, *settleAt);
  if (deadline == console::Micros::max()) {
    pollInputAndNotes(nullptr);
    return;
  }
  const timespec timeout = durationToTimespec(deadline - clock_.now());
  pollInputAndNotes(&timeout);
}

// Polls the input and the signal notes for up to `timeout` (nullptr: no limit) and runs the
// handlers of the notes that came. Returns the input's poll events: 0 when it has nothing (or
// the wait was interrupted), otherwise input, a hang-up or an error, which a read tells apart.
short TerminalKeys::pollInputAndNotes(const timespec* timeout) {
  std::array<pollfd, 2> fds = {{{inputFd_, POLLIN, 0}, {noteRead_, POLLIN, 0}}};
  if (ppoll(fds.data(), fds.size(), timeout, nullptr) <= 0) return 0;
  if ((fds[1].revents & POLLIN) != 0) {
    const Notes notes = drainNotes();
    // A continued program takes its terminal back before it draws for a new size.
    if (notes.continued && continueHandler_) continueHandler_();
    if (notes.resized && resizeHandler_) resizeHandler_();
  }
  return fds[0].revents;
}

void TerminalKeys::readInput() {
  std::array<char, kReadSize> buffer;
  const ssize_t count = read(inputFd_, buffer.data(), buffer.size());
  if (count > 0) {
    const std::size_t typedAhead = std::min(lineFeedsAsEnter_, static_cast<std::size_t>(count));
    std::replace(buffer.begin(), buffer.begin() + typedAhead, '\n', '\r');
    lineFeedsAsEnter_ -= typedAhead;
    decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), clock_.now(),
                  decoded_);
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of input, or EIO from a terminal that hung up: no key can come any more. Any other
  // error would repeat on every read, so it counts the same rather than spinning.
  gone_ = true;
}

// Empties the pipe first: a signal that comes after the flags are taken leaves a byte that
// wakes the next poll().
TerminalKeys::Notes TerminalKeys::drainNotes() {
  std::array<char, 64> bytes;
  while (read(noteRead_, bytes.data(), bytes.size()) > 0) {
  }
  return {gResized.exchange(false), gContinued.exchange(false)};
}

}  // namespace platform
