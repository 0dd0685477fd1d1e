// Taking over the terminal for a run and handing it back exactly as it was found.
//
// Every change made to the terminal records its undo when it is made; the undos run once, in
// reverse, at every way out of the program: the normal end (restore() or the destructor), a
// termination signal sent from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and a fatal fault
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE). The signal handlers only restore: they write a fixed
// byte sequence, set the saved terminal settings and file status flags back, and re-raise the
// signal with its default action, so the process still ends the way the signal says.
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
// The constructor, in this order: notes the terminal settings and the file status flags of
// both descriptors, installs the emergency restore for the signals above (a termination
// signal that the program was started with ignored stays ignored), switches the input to raw
// mode at once, keeping type-ahead (no echo, no line editing, no signal keys: Ctrl-C arrives
// as code 3, no flow-control keys, no CR/LF translation; one byte satisfies a read, no
// timer), and hides the cursor. Output processing stays as it was. O_NONBLOCK is never set:
// readers are expected to poll().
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

  // The settings in force before the session changed them.
  const termios& originalSettings() const { return original_; }

 private:
  void record(std::function<void()> undo) { undos_.push_back(std::move(undo)); }
  void runUndos();
  void saveFileFlags();
  void installSignalHandlers();
  void enterRawMode();
  void hideCursor();

  int inFd_;
  int outFd_;
  termios original_{};
  std::vector<std::function<void()>> undos_;
};

// The raw-mode settings derived from `settings` (exposed for tests).
termios rawSettings(const termios& settings);

}  // namespace platform
