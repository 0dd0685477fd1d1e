// The keyboard of a terminal: the bytes it sends, read without ever blocking the game, decoded
// into PC keys.
#pragma once

#include <signal.h>
#include <time.h>

#include <functional>
#include <vector>

#include "console/machine.h"
#include "platform/terminal/key_decoder.h"

namespace platform {

// Reads the terminal's input descriptor with poll() and read(); the descriptor stays in
// blocking mode (O_NONBLOCK on a terminal would reach every other program sharing it). Also
// notes window size changes (SIGWINCH) and that the process was continued after a stop
// (SIGCONT), and reports them on the reading thread.
//
// One instance at a time: the SIGWINCH and SIGCONT handlers it installs are the process's.
class TerminalKeys : public console::KeySource {
 public:
  // Keys from `inputFd`, which stays open and owned by the caller; partial sequences are
  // timed with `clock`'s steady time. Both outlive this object. Throws std::system_error if
  // the resize note cannot be set up, having undone what it did.
  TerminalKeys(int inputFd, console::MachineClock& clock);
  // Puts back the SIGWINCH and SIGCONT handlers found at construction.
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Reads what the terminal has sent, if anything, and appends the finished keys to `queue`;
  // settles a lone Esc whose wait is over. Never blocks or sleeps. Runs the continue and the
  // resize handlers if their signals came. Throws console::KeyboardGone once the terminal has
  // hung up (after queueing the keys that came before), and whatever the handlers throw.
  void collectKeys(console::KeyQueue& queue) override;

  // Sleeps in poll() until input arrives, `deadline` passes (console::Micros::max(): no
  // limit), a waiting Esc is due to be settled, or a signal above comes (whose handler it
  // runs). May return early; the caller collects and tests again.
  void waitForKeys(console::Micros deadline) override;

  // What to do, on the thread that collects keys, after the window changed size.
  void setResizeHandler(std::function<void()> handler) { resizeHandler_ = std::move(handler); }
  // What to do, on the thread that collects keys, after the process was stopped and continued
  // (the terminal may have been set and written by others meanwhile). Runs before the resize
  // handler when both signals came.
  void setContinueHandler(std::function<void()> handler) { continueHandler_ = std::move(handler); }

  // The next `count` bytes were typed before the terminal was taken over, and its input
  // processing turned each CR into LF (TerminalSession::typedAheadWithEnterAsLineFeed()):
  // they are read with LF back as CR, so that an Enter typed ahead is Enter and not Ctrl-J.
  void readLineFeedsAsEnter(std::size_t count) { lineFeedsAsEnter_ = count; }

 private:
  struct Notes {
    bool resized = false;
    bool continued = false;
  };

  short pollInputAndNotes(const timespec* timeout);
  void readInput();
  Notes drainNotes();
  void installNoteHandler(int signalNumber, struct sigaction& previous);

  int inputFd_;
  console::MachineClock& clock_;
  KeyDecoder decoder_;
  std::vector<console::KeyPress> decoded_;
  std::function<void()> resizeHandler_;
  std::function<void()> continueHandler_;
  // The signal handlers' notes: one byte each, naming the signal.
  int noteRead_ = -1;
  int noteWrite_ = -1;
  struct sigaction previousWinchAction_ {};
  struct sigaction previousContAction_ {};
  std::size_t lineFeedsAsEnter_ = 0;
  bool gone_ = false;
};

}  // namespace platform
