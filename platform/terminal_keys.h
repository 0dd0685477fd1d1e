// The keyboard of a terminal: the bytes it sends, read without ever blocking the game, decoded
// into PC keys.
#pragma once

#include <signal.h>
#include <time.h>

#include <functional>
#include <vector>

#include "console/machine.h"
#include "platform/key_decoder.h"

namespace platform {

// Reads the terminal's input descriptor with poll() and read(); the descriptor stays in
// blocking mode (O_NONBLOCK on a terminal would reach every other program sharing it). Also
// notes window size changes (SIGWINCH) and reports them on the reading thread.
//
// One instance at a time: the SIGWINCH handler it installs is the process's.
class TerminalKeys : public console::KeySource {
 public:
  // Keys from `inputFd`, which stays open and owned by the caller; partial sequences are
  // timed with `clock`'s steady time. Both outlive this object. Throws std::system_error if
  // the resize note cannot be set up, having undone what it did.
  TerminalKeys(int inputFd, console::MachineClock& clock);
  // Puts back the SIGWINCH handler found at construction.
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Reads what the terminal has sent, if anything, and appends the finished keys to `queue`;
  // settles a lone Esc whose wait is over. Never blocks or sleeps. Runs the resize handler if
  // the window changed size. Throws console::KeyboardGone once the terminal has hung up (after
  // queueing the keys that came before).
  void collectKeys(console::KeyQueue& queue) override;

  // Sleeps in poll() until input arrives, `deadline` passes (console::Micros::max(): no
  // limit), a waiting Esc is due to be settled, or the window changes size (whose handler it
  // runs). May return early; the caller collects and tests again.
  void waitForKeys(console::Micros deadline) override;

  // What to do, on the thread that collects keys, after the window changed size.
  void setResizeHandler(std::function<void()> handler) { resizeHandler_ = std::move(handler); }

 private:
  short pollInputAndResize(const timespec* timeout);
  void readInput();
  void drainResizeNotes();

  int inputFd_;
  console::MachineClock& clock_;
  KeyDecoder decoder_;
  std::vector<console::KeyPress> decoded_;
  std::function<void()> resizeHandler_;
  int resizeNoteRead_ = -1;
  int resizeNoteWrite_ = -1;
  struct sigaction previousWinchAction_ {};
  bool gone_ = false;
};

}  // namespace platform
