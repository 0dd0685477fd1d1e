// Taking over the terminal for a run and handing it back exactly as it was found.
//
// Every change made to the terminal records its undo when it is made; the undos run once, in
// reverse, at every way out of the program: the normal end (restore() or the destructor), a
// termination signal sent from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT), any other signal
// whose default action ends the process (SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU, the real-time
// signals, ...) and a fatal fault (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, ...). The signal
// handlers only restore: they write a fixed byte sequence, set the saved terminal settings and
// file status flags back, and re-raise the signal with its default action, so the process
// still ends the way the signal says (a shell reports 128 + its number). They do so from the
// background too, SIGTTOU held back as shells do, rather than be stopped half-way.
//
// A stop sent from outside (SIGTSTP; the keys cannot send it) hands the terminal back the same
// way and then stops the process as that signal does by default; when the process runs again
// (or at once, when the system discards the stop because no shell could continue the process)
// it sends itself SIGCONT, the note that the terminal must be taken over again with resume().
// A program that is not in the terminal's foreground when it takes the terminal over (started
// in the background, or continued there) waits, stopped by the system's SIGTTOU, until the
// shell brings it to the foreground; a signal that would end it meanwhile ends it as soon as it
// is delivered (to a stopped process, with the SIGCONT that shells send after it), with nothing
// of the terminal changed. Reading from the background (SIGTTIN) is left to the system's
// default.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The line to print on standard error when the program cannot run here: standard input and
// standard output must both be terminals. Returns nothing when they are. Touches nothing.
std::optional<std::string> terminalRefusal(int inFd = STDIN_FILENO, int outFd = STDOUT_FILENO);

// Adopts the user's character-type locale (setlocale(LC_CTYPE, "")) and tells whether its
// charset is UTF-8, which decides how the screen's glyphs are written.
bool adoptLocaleIsUtf8();

// The terminal, taken over for the length of a run. One instance at a time per process.
//
// The constructor, in this order: waits for the foreground (above), notes the terminal
// settings and the file status flags of both descriptors, installs the emergency restore for
// the signals above (a signal other than a fault that the program was started with ignored
// stays ignored), switches the input to raw mode at once, keeping type-ahead (no echo, no line
// editing, no signal keys: Ctrl-C arrives as code 3, no flow-control keys, no CR/LF
// translation; one byte satisfies a read, no timer), and notes that the cursor is to be shown
// again at the end: it writes nothing, and the display hides the cursor with its first screen.
// Output processing stays as it was. O_NONBLOCK is never set: readers are expected to poll().
//
// If a step fails the constructor undoes the steps already made and throws std::system_error.
class TerminalSession {
 public:
  explicit TerminalSession(int inFd = STDIN_FILENO, int outFd = STDOUT_FILENO);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Hands the terminal back: resets colours, shows the cursor, sets the settings and file
  // flags found at start, removes the signal handlers. Runs once; later calls (and the
  // destructor) do nothing, and so does a signal arriving afterwards beyond its default action.
  void restore();

  // Takes the terminal over again after a stop: raw mode from the settings found at start, the
  // cursor hidden, the emergency restore armed again. Also right after a stop that no handler
  // saw (SIGSTOP), when the shell may have changed the settings meanwhile. A process that is
  // not in the foreground waits here, stopped, until it is (above). Returns false, leaving the
  // terminal as it is, when the terminal refuses the settings, and after restore().
  bool resume();

  // The settings in force before the session changed them.
  const termios& originalSettings() const { return original_; }

  // How many bytes were waiting to be read when raw mode was set, if the settings found at
  // start turned CR into LF as bytes came in (ICRNL): keys typed ahead, in which every Enter
  // now stands as LF. 0 otherwise.
  std::size_t typedAheadWithEnterAsLineFeed() const { return typedAheadWithEnterAsLineFeed_; }

 private:
  void record(std::function<void()> undo) { undos_.push_back(std::move(undo)); }
  void runUndos();
  void saveFileFlags();
  void installSignalHandlers();
  void installHandler(int signalNumber, void (*handlerFunction)(int), int flags, bool keepIgnored,
                      bool required);
  void enterRawMode();
  void recordCursorRestore();

  int inFd_;
  int outFd_;
  termios original_{};
  std::size_t typedAheadWithEnterAsLineFeed_ = 0;
  std::vector<std::function<void()>> undos_;
};

// The raw-mode settings derived from `settings` (exposed for tests).
termios rawSettings(const termios& settings);

}  // namespace platform
