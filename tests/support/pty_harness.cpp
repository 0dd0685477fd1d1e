/*
 * Starts a child process on a fresh pseudo-terminal, types to it, and passes its output both to a
 * byte log and to an in-process terminal emulator. Everything runs on the caller's thread: output
 * is read only while a harness method is sending or waiting, and those methods share readOutput()
 * for the bytes and reapIfEnded() for the child's end. Both sides of the terminal stay open in the
 * parent, the controlling side for traffic and the program's side for inspecting settings. A
 * separate function runs a program with pipes or separate terminals instead, and a state machine
 * picks control bytes out of captured output.
 */
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a single poll() sleeps, so that a program's end is noticed soon after it
// happens even while it writes nothing.
constexpr Millis kPollSlice{20};

// Call this straight after the failing system call: the message takes its reason from errno, which
// any later library call may overwrite.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A negative timeout would make poll() wait for ever, so a wait that has run out becomes 0. The
// upper bound keeps the value well within int; a wait of 70,000 ms sleeps at most 60,000, and
// callers with a longer deadline loop.
int pollMillis(Millis wait) {
  return static_cast<int>(std::clamp<Millis::rep>(wait.count(), 0, 60'000));
}

// The child still gets its terminal or pipes, because dup2() onto the standard descriptors makes
// copies without this flag. The originals vanish at exec, so the program inherits no extra
// descriptor that would hold a terminal or pipe open.
void setCloseOnExec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The environment of the child: built before fork, since the child may only call
// async-signal-safe functions between fork and exec.
class ChildArguments {
 public:
  void add(std::string value) { storage_.push_back(std::move(value)); }
  // The list is rebuilt on each call because growing storage_ can move the strings, and short
  // strings keep their characters inside the object. The result holds until the next add() or
  // pointers() call, or until this object goes away. The closing null is what execve() needs to
  // find the end.
  char* const* pointers() {
    pointers_.clear();
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

ChildArguments environmentFor(const PtyOptions& options) {
  ChildArguments env;
  auto set = [&](const char* name, const std::string& value) {
    if (!value.empty()) env.add(std::string(name) + "=" + value);
  };
  set("TERM", options.term);
  set("COLORTERM", options.colorTerm);
  set("LANG", options.locale);
  set("LC_ALL", options.locale);
  // These come from the test process itself, so a sanitized program reports in the way the test
  // run was set up. One that is unset or empty is left out.
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* value = std::getenv(passed)) set(passed, value);
  }
  for (const auto& extra : options.extraEnvironment) env.add(extra);
  return env;
}

// In the child, between fork and exec: signals back to their defaults, nothing blocked, then
// the ones asked to be ignored.
void resetSignalsInChild(const std::vector<int>& ignored) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, so without this the program would inherit whatever
  // the test runner ignores. The calls for SIGKILL and SIGSTOP fail, which is harmless as those
  // two cannot be changed.
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &defaults, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // This has to follow the loop above, which would otherwise put these signals back to their
  // defaults.
  for (int s : ignored) ::sigaction(s, &ignore, nullptr);
  // The blocked mask also survives exec; a signal blocked in the test process would otherwise
  // never reach the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Tests end programs with faults on purpose; they leave no core files behind.
void noCoreFiles() {
  // Lowering the hard limit along with the soft one means an unprivileged program cannot raise it
  // again.
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

termios settingsOf(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) fail("tcgetattr");
  return settings;
}

struct FlagName {
  tcflag_t flag;
  const char* name;
};

// Appends nothing when the field is unchanged. With ECHO and ICANON on before and off after, both
// names gather in `cleared` and the text added is "c_lflag: ECHO ICANON cleared; ".
void describeFlags(std::string& out, const char* field, tcflag_t before, tcflag_t after,
                   std::initializer_list<FlagName> names) {
  if (before == after) return;
  std::string set, cleared;
  tcflag_t named = 0;
  for (const auto& [flag, name] : names) {
    named |= flag;
    if ((before & flag) == (after & flag)) continue;
    ((after & flag) ? set : cleared) += std::string(" ") + name;
  }
  // Changed bits outside the table of names are still mentioned, so a difference never yields a
  // field with no explanation.
  if (((before ^ after) & ~named) != 0) set += " (others)";
  out += std::string(field) + ":";
  if (!set.empty()) out += set + " set;";
  if (!cleared.empty()) out += cleared + " cleared;";
  out += " ";
}

}  // namespace

// Members are compared one by one because a bytewise comparison would also look at padding. The
// speeds go through their accessors, since where they are stored is up to the C library.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string settingsDifference(const termios& before, const termios& after) {
  std::string out;
  describeFlags(out, "c_iflag", before.c_iflag, after.c_iflag,
                {{IGNBRK, "IGNBRK"},
                 {BRKINT, "BRKINT"},
                 {PARMRK, "PARMRK"},
                 {ISTRIP, "ISTRIP"},
                 {INLCR, "INLCR"},
                 {IGNCR, "IGNCR"},
                 {ICRNL, "ICRNL"},
                 {IXON, "IXON"},
                 {IXOFF, "IXOFF"},
                 {IXANY, "IXANY"},
                 {IUTF8, "IUTF8"}});
  describeFlags(out, "c_oflag", before.c_oflag, after.c_oflag,
                {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}});
  describeFlags(out, "c_cflag", before.c_cflag, after.c_cflag, {{PARENB, "PARENB"}, {CS8, "CS8"}});
  describeFlags(out, "c_lflag", before.c_lflag, after.c_lflag,
                {{ECHO, "ECHO"},
                 {ECHOE, "ECHOE"},
                 {ECHOK, "ECHOK"},
                 {ECHONL, "ECHONL"},
                 {ICANON, "ICANON"},
                 {ISIG, "ISIG"},
                 {IEXTEN, "IEXTEN"},
                 {TOSTOP, "TOSTOP"}});
  // Control characters are shown by index and numeric value, as many are unprintable: entry 6
  // going from 1 to 0 gives "c_cc[6]: 1 -> 0; ".
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      out += "c_cc[" + std::to_string(i) + "]: " + std::to_string(before.c_cc[i]) + " -> " +
             std::to_string(after.c_cc[i]) + "; ";
    }
  }
  return out;
}

// Takes the raw status from waitpid(). Only the low eight bits of an exit code survive there, so a
// program calling exit(256) shows code 0. A status that is neither an exit nor a death by signal
// leaves both flags false.
ExitStatus ExitStatus::fromWait(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ExitStatus::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signaled) return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  return "still running";
}

// --- PtyHarness ---

PtyHarness::PtyHarness(PtyOptions options)
    : options_(std::move(options)),
      terminal_(options_.rows, options_.columns, [this](std::string_view reply) {
        // Called from inside the emulator: answer without reading (and so feeding it) again.
        if (master_ >= 0 && ::write(master_, reply.data(), reply.size()) < 0) return;
      }) {
  spawn();
}

PtyHarness::~PtyHarness() {
  // The kill is limited to a child not yet reaped: after reaping, the kernel may give the same
  // number to another process. Waiting for it afterwards keeps a zombie from being left behind,
  // and a wait interrupted by a signal is taken up again.
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// The order matters: the terminal gets its size, its initial state is recorded, keys are typed
// ahead, and only then is the child forked. The size is thus right from the program's first query,
// with no SIGWINCH.
void PtyHarness::spawn() {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  setCloseOnExec(master_);
  setCloseOnExec(slave_);
  // Only our own end is non-blocking; the program's end keeps the flags a terminal has.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Recorded before the fork, so nothing the program does to its terminal can leak into the
  // baseline.
  before_ = stateNow();
  typeAheadOfTheProgram();

  ChildArguments argv;
  // The program's path serves both as argv[0] and as the file to execute; execve() does not search
  // PATH, so a bare name would be looked up in the current directory.
  argv.add(options_.program);
  for (const auto& argument : options_.arguments) argv.add(argument);
  ChildArguments env = environmentFor(options_);
  // Collected before the fork because filling the vectors allocates memory, which is not
  // async-signal-safe.
  char* const* argvPointers = argv.pointers();
  char* const* envPointers = env.pointers();

  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  // setsid() goes first, since only a session leader can take a controlling terminal. If exec
  // fails, the child leaves with status 127 through _exit(), which skips the exit handlers and
  // buffered output copied from the test process.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    // The three standard descriptors share one open file with our copy in slave_, so its
    // file status flags are the program's.
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    resetSignalsInChild(options_.ignoredSignals);
    noCoreFiles();
    ::execve(argvPointers[0], argvPointers, envPointers);
    ::_exit(127);
  }
}

// The program starts once the line discipline has echoed the keys typed ahead.
void PtyHarness::typeAheadOfTheProgram() {
  const std::string& keys = options_.typedAhead;
  if (keys.empty()) return;
  std::string echo;
  // Builds the exact echo to wait for, which can be longer than the keys: "1\r" is two bytes typed
  // but three echoed, "1\r\n". Other control characters are refused because their echo takes other
  // forms.
  for (const char key : keys) {
    if (key == '\r') {
      echo += "\r\n";  // the line feed it became, as the terminal's output shows it
    } else if (key >= ' ' && key < '\x7f') {
      echo += key;
    } else {
      throw std::invalid_argument("keys typed ahead: printable characters and CR only");
    }
  }
  const std::string echoed = typeAheadAndReadEcho(master_, keys, echo.size());
  sent_ += keys.size();
  // An echo that was cut short by the timeout fails this comparison too, so the program never
  // starts with keys only partly taken in.
  if (echoed != echo) throw std::runtime_error("the keys typed ahead echoed as \"" + echoed + "\"");
  terminal_.feed(echoed);
}

// Read through slave_, which shares one open file with the program's standard descriptors. A flag
// such as O_NONBLOCK that the program sets on its input therefore shows up here.
TerminalState PtyHarness::stateNow() const {
  TerminalState state;
  state.settings = settingsOf(slave_);
  state.fileFlags = ::fcntl(slave_, F_GETFL);
  if (state.fileFlags < 0) fail("fcntl F_GETFL");
  return state;
}

pid_t PtyHarness::foregroundGroup() const {
  return master_ < 0 ? -1 : ::tcgetpgrp(master_);
}

void PtyHarness::send(std::string_view bytes) {
  while (master_ >= 0 && !bytes.empty()) bytes.remove_prefix(writeSome(bytes, kPollSlice));
}

bool PtyHarness::flood(std::string_view pattern, std::size_t total,
                       const std::function<bool()>& until, Millis timeout) {
  // An empty pattern would keep the loop below from ever reaching its size.
  if (pattern.empty()) throw std::invalid_argument("flood: an empty pattern");
  // Whole patterns, so that each write goes on where the one before stopped.
  std::string repeated;
  while (repeated.size() < 65536) repeated += pattern;
  const auto deadline = Clock::now() + timeout;
  std::size_t at = 0;  // where in `repeated` the stream goes on
  // Only bytes actually written move the position on. With the pattern "abc", `repeated` is 65,538
  // bytes, or 21,846 whole patterns; when `at` reaches that size it wraps to 0, where a pattern
  // starts, so partial writes never break the sequence.
  for (std::size_t typed = 0; typed < total;) {
    if (until()) return true;
    if (master_ < 0 || Clock::now() >= deadline) return false;
    const std::size_t size = std::min(repeated.size() - at, total - typed);
    const std::size_t written = writeSome(std::string_view(repeated).substr(at, size), kPollSlice);
    typed += written;
    at = (at + written) % repeated.size();
    reapIfEnded();
  }
  // The last write may have brought in the output that fulfils the condition, so it is tested once
  // more.
  return until();
}

std::size_t PtyHarness::writeSome(std::string_view bytes, Millis wait) {
  // Waiting for room and for output at once keeps the program's input full however fast it
  // reads, and neither side stalls on the other.
  pollfd ends{master_, POLLIN | POLLOUT, 0};
  // A timeout and an interrupted poll both count as nothing written; callers simply try again with
  // the same bytes.
  if (::poll(&ends, 1, pollMillis(wait)) <= 0) return 0;
  // Output is read before the check for room, so a program blocked on writing can go on and get
  // round to its input.
  if (ends.revents & POLLIN) readOutput(Millis{0});
  if (!(ends.revents & POLLOUT)) return 0;
  const ssize_t written = ::write(master_, bytes.data(), bytes.size());
  if (written < 0) {
    // Room reported by poll() may be gone by now, for instance when reading output just above made
    // the emulator write a reply. That is no failure, only a write of 0 bytes.
    if (errno == EAGAIN || errno == EINTR) return 0;
    fail("write to the terminal");
  }
  // Counts typed bytes only; the emulator's own replies are written elsewhere and do not show in
  // bytesSent().
  sent_ += static_cast<std::size_t>(written);
  return static_cast<std::size_t>(written);
}

void PtyHarness::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // No output is read between the two changes, so the redraw that SIGWINCH brings is interpreted
  // at the new size. Output written earlier but still unread is laid out at the new size as well.
  terminal_.resize(rows, columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PtyHarness::sendSignal(int signalNumber) {
  if (::kill(pid_, signalNumber) != 0) fail("kill");
}

void PtyHarness::closeMaster() {
  if (master_ < 0) return;
  ::close(master_);
  // The value -1 marks the terminal as closed for the other methods: sending stops, and
  // readOutput() merely sleeps. Our copy of the program's side stays open until destruction.
  master_ = -1;
}

// With the terminal closed this still sleeps for `wait`, so callers that loop on it keep their
// pace instead of spinning.
bool PtyHarness::readOutput(Millis wait) {
  if (master_ < 0) {
    ::poll(nullptr, 0, pollMillis(wait));
    return false;
  }
  pollfd readable{master_, POLLIN, 0};
  if (::poll(&readable, 1, pollMillis(wait)) <= 0) return false;
  if (!(readable.revents & POLLIN)) {
    // Hung up with nothing to read: sleep out the wait rather than return at once again.
    ::poll(nullptr, 0, pollMillis(wait));
    return false;
  }
  bool any = false;
  std::array<char, 16384> buffer;
  // Empties the terminal completely before returning. The loop relies on the controlling side
  // being non-blocking: once nothing is left, read() fails with EAGAIN and ends it.
  for (;;) {
    const ssize_t got = ::read(master_, buffer.data(), buffer.size());
    if (got <= 0) break;
    any = true;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    received_ += chunk;
    terminal_.feed(chunk);
  }
  return any;
}

void PtyHarness::reapIfEnded() {
  // Once the status is stored, waitpid() is not called again: the child can be reaped only once.
  // While the program still runs, WNOHANG makes the call return 0 and exit_ stays empty.
  if (exit_ || pid_ <= 0) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_ = ExitStatus::fromWait(status);
}

bool PtyHarness::waitUntil(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a timeout of zero gives the condition one chance.
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Once the program has ended and everything it wrote is read, nothing more can come.
    if (exit_ && !readOutput(Millis{0})) return done();
    const auto left = std::chrono::duration_cast<Millis>(deadline - now);
    // The cap matters for conditions that can change without any output, such as programIdle():
    // they are tested again at least about every 50 ms. With 120 ms left and a silent program, the
    // sleeps are roughly 50, 50 and 20 ms.
    readOutput(std::min(left, Millis{50}));
    reapIfEnded();
  }
}

// The terminal holds nothing the program has not read, and its main thread sleeps in ppoll()
// without a time limit (the third argument, the timeout, is a null pointer). Polling the
// terminal first moves what was typed and not yet passed on to its line discipline there.
bool PtyHarness::programIdle() const {
  pollfd input{slave_, POLLIN, 0};
  if (::poll(&input, 1, 0) != 0) return false;
  std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  // For a thread blocked in a system call, the kernel writes its number and then the arguments in
  // hexadecimal. For one that is running, the file holds the word "running", so reading the number
  // fails and the program counts as busy. A file that cannot be opened also gives false.
  if (!(file >> number >> fds >> count >> timeout)) return false;
  return number == SYS_ppoll && timeout == "0x0";
}

bool PtyHarness::waitUntilIdle(Millis timeout) {
  return waitUntil([&] { return programIdle(); }, timeout);
}

bool PtyHarness::waitForText(std::string_view text, Millis timeout) {
  return waitUntil([&] { return terminal_.contains(text); }, timeout);
}

// Unlike waitUntil(), this does not stop early when the program ends; it always takes up the whole
// duration.
void PtyHarness::pump(Millis duration) {
  const auto deadline = Clock::now() + duration;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    readOutput(std::chrono::duration_cast<Millis>(deadline - now));
    reapIfEnded();
  }
}

std::optional<ExitStatus> PtyHarness::waitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    reapIfEnded();
    if (exit_) {
      // Draining comes after reaping because only then can the program write nothing more, so this
      // collects its last output. Emptying the terminal first could miss bytes written just before
      // the end.
      while (readOutput(Millis{0})) {
      }
      return exit_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Reading while waiting is necessary: a program blocked on a full terminal would never get as
    // far as ending.
    readOutput(kPollSlice);
  }
}

std::string typeAheadAndReadEcho(int master, std::string_view keys, std::size_t echoLength,
                                 Millis timeout) {
  // The keys must fit in a single write; a partial one is treated as a failure and not continued.
  if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    fail("typing ahead");
  }
  std::string echoed;
  const auto deadline = Clock::now() + timeout;
  // Checks the length only. The result may be shorter than `echoLength` after a timeout, or longer
  // if more had arrived, so the caller has to compare the text.
  while (echoed.size() < echoLength && Clock::now() < deadline) {
    pollfd readable{master, POLLIN, 0};
    if (::poll(&readable, 1, pollMillis(kPollSlice)) != 1) continue;
    std::array<char, 4096> buffer;
    const ssize_t got = ::read(master, buffer.data(), buffer.size());
    if (got > 0) echoed.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return echoed;
}

// --- Control bytes outside escape sequences ---

std::vector<unsigned char> strayControlBytes(std::string_view output) {
  // One pass with one state per position in a sequence. In "\x1b[2J\x07" the ESC and '[' enter
  // kCsi, '2' stays there, 'J' returns to kGround, and the BEL is then stray. In "\x1b]0;t\x07"
  // the BEL closes the string and is not reported.
  enum class State { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  constexpr unsigned char kEsc = 0x1b, kBel = 0x07, kCan = 0x18, kSub = 0x1a, kDel = 0x7f;
  std::vector<unsigned char> stray;
  State state = State::kGround;
  for (const char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are not counted as control bytes, so UTF-8 text passes through.
    const bool control = byte < 0x20 || byte == kDel;
    switch (state) {
      case State::kGround:
        if (byte == kEsc) {
          state = State::kEscape;
        } else if (control) {
          stray.push_back(byte);
        }
        break;
      case State::kEscape:
        if (byte == '[') {
          state = State::kCsi;
        } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
          // These five open the string sequences OSC, DCS, SOS, PM and APC, whose content runs on
          // to a terminator rather than to a final byte.
          state = State::kString;
        } else if (byte >= 0x20 && byte <= 0x2f) {
          state = State::kEscapeIntermediate;
        } else if (byte == kEsc) {
          state = State::kEscape;
        } else {
          // A control byte straight after ESC is reported and the sequence abandoned. Any other
          // byte reaching this branch completes a two-byte sequence, such as ESC 7.
          if (control) stray.push_back(byte);
          state = State::kGround;
        }
        break;
      case State::kEscapeIntermediate:
      case State::kCsi:
        if (byte == kEsc) {
          state = State::kEscape;
        } else if (control) {
          // Inside a sequence a terminal acts on C0 codes as well; CAN and SUB cancel it.
          stray.push_back(byte);
          if (byte == kCan || byte == kSub) state = State::kGround;
        } else if (state == State::kCsi ? byte >= 0x40 : byte >= 0x30) {
          // The final byte starts at 0x40 for CSI, because 0x30 to 0x3f are its parameters, but at
          // 0x30 after an intermediate byte: in ESC ( B, '(' is the intermediate and 'B' ends it.
          state = State::kGround;
        }
        break;
      // Control bytes inside a string other than BEL, ESC, CAN and SUB are taken as its content
      // and not reported.
      case State::kString:
        if (byte == kBel) {
          state = State::kGround;
        } else if (byte == kEsc) {
          state = State::kStringEscape;
        } else if (byte == kCan || byte == kSub) {
          stray.push_back(byte);
          state = State::kGround;
        }
        break;
      case State::kStringEscape:
        // ESC followed by a backslash is the string terminator; after any other byte the string
        // goes on.
        state = byte == '\\' ? State::kGround : State::kString;
        break;
    }
  }
  return stray;
}

// --- Programs without a terminal ---

namespace {

struct ChildEnds {
  int input = -1, output = -1, error = -1;
};

// The descriptor must be non-blocking, or the last read would hang. End of file, an empty pipe and
// a terminal whose other side is gone all end the loop alike.
void drainInto(int fd, std::string& out) {
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) return;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

DetachedRun runDetached(const DetachedOptions& options) {
  DetachedRun run;
  // The child's pipe ends and /dev/null, which the parent closes right after the fork. The
  // terminals' program sides are kept apart, as their settings are read again once the program has
  // ended.
  std::vector<int> close_after;
  std::vector<int> terminals;  // our copies of the terminals' program side
  ChildEnds child;
  int inputMaster = -1, outputMaster = -1, outputPipe = -1, errorPipe = -1;

  auto openTerminal = [&](int& master) {
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
    setCloseOnExec(master);
    setCloseOnExec(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    terminals.push_back(slave);
    return slave;
  };
  auto openPipe = [&](int& parentEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
    parentEnd = ends[0];
    ::fcntl(parentEnd, F_SETFL, O_NONBLOCK);
    close_after.push_back(ends[1]);
    return ends[1];
  };

  if (options.inputIsTerminal) {
    child.input = openTerminal(inputMaster);
  } else {
    // Reading from this gives end of file at once, so a program that reads its input finds it
    // finished.
    child.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    close_after.push_back(child.input);
  }
  child.output = options.outputIsTerminal ? openTerminal(outputMaster) : openPipe(outputPipe);
  child.error = openPipe(errorPipe);
  std::vector<termios> settingsBefore;
  // `terminals` holds the input terminal before the output terminal when both exist, and the
  // resulting pairs of settings keep that order.
  for (int t : terminals) settingsBefore.push_back(settingsOf(t));

  ChildArguments argv;
  argv.add(options.program);
  ChildArguments env = environmentFor(PtyOptions{});
  char* const* argvPointers = argv.pointers();
  char* const* envPointers = env.pointers();

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setsid();
    // The controlling terminal is the input's if there is one, otherwise the output's. With
    // neither, the new session has none and the program cannot open /dev/tty.
    if (!terminals.empty()) ::ioctl(terminals.front(), TIOCSCTTY, 0);
    ::dup2(child.input, STDIN_FILENO);
    ::dup2(child.output, STDOUT_FILENO);
    ::dup2(child.error, STDERR_FILENO);
    resetSignalsInChild({});
    noCoreFiles();
    ::execve(argvPointers[0], argvPointers, envPointers);
    ::_exit(127);
  }
  for (int fd : close_after) ::close(fd);

  const auto deadline = Clock::now() + options.timeout;
  std::optional<ExitStatus> status;
  std::string ignoredInput;
  for (;;) {
    std::vector<pollfd> fds;
    for (int fd : {outputPipe, errorPipe, outputMaster, inputMaster}) {
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), pollMillis(kPollSlice));
    drainInto(errorPipe, run.standardError);
    drainInto(outputPipe >= 0 ? outputPipe : outputMaster, run.standardOutput);
    // What appears on the input terminal, such as an echo, is read and discarded, so that its
    // buffer cannot fill and stall the program.
    if (inputMaster >= 0) drainInto(inputMaster, ignoredInput);
    if (status) break;  // one more read after the end, for what it wrote last
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == pid) {
      status = ExitStatus::fromWait(raw);
    } else if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      // A program stopped at the deadline normally shows up as ended by signal 9, so a timeout can
      // be told from an ordinary exit. If it ended by itself just before the kill, its own status
      // is reported.
      status = ExitStatus::fromWait(raw);
    }
  }
  run.status = *status;
  // Must come before the terminals are closed below, since the settings are read through those
  // descriptors.
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    run.terminalSettings.emplace_back(settingsBefore[i], settingsOf(terminals[i]));
  }
  for (int fd : {inputMaster, outputMaster, outputPipe, errorPipe}) {
    if (fd >= 0) ::close(fd);
  }
  for (int fd : terminals) ::close(fd);
  return run;
}

}  // namespace support
