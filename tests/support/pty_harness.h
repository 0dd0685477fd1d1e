// Runs a program in a new pseudo-terminal and reads what it shows back through a terminal
// emulator, for end-to-end tests and benchmarks.
//
//   support::PtyHarness game({.rows = 30, .columns = 100});
//   ASSERT_TRUE(game.waitForText("Premi un tasto"));
//   game.send("1");
//   EXPECT_EQ(game.cell(1, 1).background.rgb(), 0xAA0000u);
//
// Every wait sleeps in poll() on the terminal, with a generous timeout, and returns false
// when the timeout passes. The harness kills a program still running when it is destroyed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/virtual_terminal.h"

namespace support {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{15000};

struct PtyOptions {
  std::string program = NUMERANDIA_PROGRAM;
  std::vector<std::string> arguments{};  // after the program's name
  int rows = 25;
  int columns = 80;
  // The child's whole environment is made of these (an empty value leaves the variable out),
  // `extraEnvironment` ("NAME=value") and the sanitizer options of the test process.
  std::string term = "xterm-256color";
  std::string colorTerm{};
  std::string locale = "C.UTF-8";  // LANG and LC_ALL
  std::vector<std::string> extraEnvironment{};
  // Signals the program starts with ignored (as under nohup).
  std::vector<int> ignoredSignals{};
  // Keys typed before the program starts, as a player types while it loads (printable
  // characters and CR). The program starts once the terminal's line discipline has taken them
  // in, turning each CR into LF as it does before the program sets its own modes; their echo
  // shows on the terminal but is not part of received().
  std::string typedAhead{};
};

// The terminal as the program's standard input sees it: the line discipline's settings (one
// per terminal) and the file status flags of the program's open file (O_NONBLOCK and so on).
struct TerminalState {
  termios settings{};
  int fileFlags = 0;
};

bool sameSettings(const termios& a, const termios& b);
// A readable account of how two settings differ ("c_lflag: ECHO ICANON cleared"), empty when
// they are the same.
std::string settingsDifference(const termios& before, const termios& after);

// How the program ended.
struct ExitStatus {
  bool exited = false;  // by exit(): `code` holds the status
  int code = 0;
  bool signaled = false;  // by a signal: `signal` holds its number
  int signal = 0;
  static ExitStatus fromWait(int status);
  std::string describe() const;
};

class PtyHarness {
 public:
  explicit PtyHarness(PtyOptions options = {});
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  pid_t pid() const { return pid_; }

  // --- Talking to the program. ---
  // Types `bytes` (as a terminal would send them for the keys), as fast as the terminal takes
  // them: a paste, when they are many.
  void send(std::string_view bytes);
  // Types `pattern` over and over, as fast as the terminal takes it, as a paste without end or
  // a held key floods a terminal, until `until()` holds or `total` bytes are typed (or the
  // timeout passes). until() is tested as the program's output comes. Returns whether it held.
  bool flood(std::string_view pattern, std::size_t total, const std::function<bool()>& until,
             Millis timeout = kDefaultTimeout);
  // Changes the window size as a terminal window does: the program gets SIGWINCH.
  void resize(int rows, int columns);
  void sendSignal(int signalNumber);
  // Closes the terminal's controlling side: the program's terminal hangs up.
  void closeMaster();

  // --- Waiting. Each reads and interprets what the program writes meanwhile. ---
  bool waitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  bool waitUntil(const std::function<bool()>& done, Millis timeout = kDefaultTimeout);
  // Waits until the program has read everything typed and sleeps waiting for more with no
  // time limit: every key it took in is handled, nothing is left half-read, and the next key
  // typed is the next it takes. Reads the program's main thread's system call from /proc.
  bool waitUntilIdle(Millis timeout = kDefaultTimeout);
  // Reads for `duration`, whatever comes: for benchmarks that measure over a time (a test
  // waits for the event it needs instead).
  void pump(Millis duration);
  // Waits for the program to end; reads all it wrote before. Empty after the timeout.
  std::optional<ExitStatus> waitForExit(Millis timeout = kDefaultTimeout);

  // --- What the terminal shows. Positions are 1-based, row first. ---
  const VirtualTerminal& terminal() const { return terminal_; }
  TermCell cell(int row, int column) const { return terminal_.cell(row, column); }
  std::string rowText(int row) const { return terminal_.rowText(row); }
  std::string screenText() const { return terminal_.screenText(); }
  TermCursor cursor() const { return terminal_.cursor(); }
  TermPen pen() const { return terminal_.pen(); }

  // --- The terminal's own state, read on the program's side. ---
  // As it was set up before the program started.
  const TerminalState& stateBefore() const { return before_; }
  // As it is now (not after closeMaster()).
  TerminalState stateNow() const;
  // The process group in the terminal's foreground (-1 after closeMaster()).
  pid_t foregroundGroup() const;

  // --- Bytes, for checks and byte-count figures. ---
  // Everything the program has written to the terminal so far.
  const std::string& received() const { return received_; }
  // Everything typed so far.
  std::size_t bytesSent() const { return sent_; }

 private:
  void spawn();
  void typeAheadOfTheProgram();
  // Reads what is waiting (after up to `wait` in poll) into the emulator; false if nothing.
  bool readOutput(Millis wait);
  // Writes what the terminal takes of `bytes` now, after up to `wait` in poll for room or for
  // output, which it reads meanwhile; returns the bytes written.
  std::size_t writeSome(std::string_view bytes, Millis wait);
  bool programIdle() const;
  void reapIfEnded();

  PtyOptions options_;
  int master_ = -1;
  int slave_ = -1;  // our copy of the program's open file, for its flags and settings
  pid_t pid_ = -1;
  std::optional<ExitStatus> exit_;
  TerminalState before_;
  VirtualTerminal terminal_;
  std::string received_;
  std::size_t sent_ = 0;
};

// Writes `keys` to the controlling side `master` of a pseudo-terminal (non-blocking), as keys
// typed before a program starts, and reads back what the line discipline echoes for them: the
// sign that it has taken them in under the settings in force, which it does later, from a
// worker of the kernel's own. Returns the bytes read once `echoLength` came, or at `timeout`.
std::string typeAheadAndReadEcho(int master, std::string_view keys, std::size_t echoLength,
                                 Millis timeout = kDefaultTimeout);

// The control bytes (C0 codes and DEL) in `output` that are not part of an escape sequence
// (CSI, OSC, DCS, two-byte ESC sequences), in order, with CAN/SUB cancellations honoured.
std::vector<unsigned char> strayControlBytes(std::string_view output);

// Runs a program whose standard input or output is not a terminal: each of the two is either
// a pseudo-terminal of its own or not a terminal (/dev/null for input, a pipe for output);
// standard error is always a pipe.
struct DetachedOptions {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  std::string program = NUMERANDIA_PROGRAM;
  Millis timeout = kDefaultTimeout;
};
struct DetachedRun {
  ExitStatus status;
  std::string standardOutput;  // what reached the pipe or the terminal
  std::string standardError;
  // The settings of each terminal before and after the run.
  std::vector<std::pair<termios, termios>> terminalSettings;
};
DetachedRun runDetached(const DetachedOptions& options);

}  // namespace support
