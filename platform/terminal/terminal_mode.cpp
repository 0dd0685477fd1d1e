#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "console/text_screen.h"
#include "platform/terminal/escape_sequences.h"
#include "platform/terminal/write_all.h"

namespace platform {

namespace {

using namespace sequences;
static_assert(console::TextScreen::screenRows == 25, "the stop restore names the grid's last row");

// Signals the user or the system sends to end the program. Left ignored when the program was
// started with them ignored (as nohup and shells without job control do).
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The other signals whose default action ends the process, which other programs, timers and
// the system send (a write to a closed pipe, a resource limit passed); the real-time signals
// join them. Left ignored, like the above, when the program was started with them ignored.
constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,   SIGVTALRM, SIGPROF,
                                       SIGXCPU, SIGXFSZ, SIGPOLL, SIGSTKFLT, SIGPWR};
// Faults: the process dies of them after the terminal is restored.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// The stop sent from outside (the keys cannot send it: signal keys are off). Left ignored when
// the program was started with it ignored.
constexpr int kStopSignal = SIGTSTP;

// What the handlers need, filled in before they are installed and never changed while they
// are: plain data, read from signal context.
struct EmergencyState {
  int inFd = -1;
  int outFd = -1;
  termios settings{};
  int inFlags = -1;
  int outFlags = -1;
};

EmergencyState g_emergency;
// True while the terminal is taken over and not yet handed back. Whoever exchanges it to false
// (the normal restore or a handler) does the handing back, so it happens exactly once.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Hands the terminal back from a signal handler, writing `bytes` first: only calls that are
// safe in a handler, on data set up before the handlers were installed.
template <std::size_t size>
void emergencyRestore(const char (&bytes)[size]) {
  if (!g_armed.exchange(false)) return;
  const int savedErrno = errno;
  writeAll(g_emergency.outFd, bytes, size - 1);
  ::tcsetattr(g_emergency.inFd, TCSANOW, &g_emergency.settings);
  ::fcntl(g_emergency.inFd, F_SETFL, g_emergency.inFlags);
  if (g_emergency.outFd != g_emergency.inFd)
    ::fcntl(g_emergency.outFd, F_SETFL, g_emergency.outFlags);
  errno = savedErrno;
}

// Restores the terminal, then lets the signal do what it would have done: the handler is
// reset to the default action and the signal raised again. It stays blocked until the handler
// returns, and a fault raised by an instruction happens again when the handler returns.
void onFatalSignal(int signalNumber) {
  emergencyRestore(kEmergencyRestore);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signalNumber, &fallback, nullptr);
  ::raise(signalNumber);
}

// Hands the terminal back, then stops the process as SIGTSTP does by default, and once it
// runs again asks for the terminal to be taken over again. The stop is SIGTSTP itself, raised
// again with the default action while the handler waits for it to end, so that a shell sees
// the job stopped as by the key. The system discards that stop when no shell could continue
// the process (its process group is orphaned); the program then simply goes on.
//
// Either way the program must take its terminal over again: SIGCONT, sent to itself, says so
// to whoever listens for it (when the process was stopped, the shell's SIGCONT has already
// said it, and the second note costs nothing).
void onStopSignal(int) {
  const int savedErrno = errno;
  emergencyRestore(kStopRestore);

  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction ours {};
  ::sigaction(kStopSignal, &byDefault, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, kStopSignal);
  sigset_t maskInHandler;
  ::pthread_sigmask(SIG_UNBLOCK, &stop, &maskInHandler);
  ::raise(kStopSignal);  // returns when the process is continued, or at once
  ::pthread_sigmask(SIG_SETMASK, &maskInHandler, nullptr);
  ::sigaction(kStopSignal, &ours, nullptr);

  ::kill(::getpid(), SIGCONT);
  errno = savedErrno;
}

// Every signal whose default action ends the process and that a handler can catch, with
// whether it stays ignored when the program was started with it ignored.
template <typename Visit>
void forEachEndingSignal(Visit visit) {
  for (int s : kTerminationSignals) visit(s, true);
  for (int s : kOtherEndingSignals) visit(s, true);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s, true);
  for (int s : kFaultSignals) visit(s, false);
}

// The signals held back while the terminal is handed back, by a handler or at the normal end:
// those with a handler here, so that one restore cannot start half-way through another, and
// SIGTTOU, so that a process that is not in the terminal's foreground (a job put in the
// background, one whose shell took the terminal back) still sets the settings back instead of
// being stopped half-way, as shells do when they take the terminal back from a job.
sigset_t signalsHeldWhileRestoring() {
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&](int s, bool) { sigaddset(&set, s); });
  sigaddset(&set, kStopSignal);
  sigaddset(&set, SIGTTOU);
  return set;
}

// While alive, the signals whose handler here is the emergency restore have their default
// action instead: for the times when nothing of the terminal is the program's, so that such a
// signal ends the process the moment it is delivered, with nothing to hand back.
class RestoreHandlersSetAside {
 public:
  RestoreHandlersSetAside() {
    forEachEndingSignal([&](int s, bool) {
      struct sigaction current {};
      if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler != onFatalSignal) return;
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigemptyset(&byDefault.sa_mask);
      if (::sigaction(s, &byDefault, nullptr) == 0) setAside_.push_back({s, current});
    });
  }
  ~RestoreHandlersSetAside() {
    for (const auto& [s, action] : setAside_) ::sigaction(s, &action, nullptr);
  }
  RestoreHandlersSetAside(const RestoreHandlersSetAside&) = delete;
  RestoreHandlersSetAside& operator=(const RestoreHandlersSetAside&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> setAside_;
};

// Returns once the process is in the foreground of the terminal `fd` (at once when it is, or
// when `fd` is not its controlling terminal), having changed nothing. Until then it waits
// stopped, as the system stops a process that would set a terminal it does not have: it sets
// the settings already in force, and from the background the system stops it with SIGTTOU
// first, until a shell brings it to the foreground. Nothing of the terminal is the program's
// meanwhile, so a signal that would end the program does so by its default action as soon as
// it is delivered: at once, or, to a stopped process, with the SIGCONT that shells and
// timeout(1) send after it.
void waitForForeground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground < 0 || foreground == ::getpgrp()) return;
  RestoreHandlersSetAside byDefault;
  termios inForce{};
  if (::tcgetattr(fd, &inForce) != 0) return;
  while (::tcsetattr(fd, TCSANOW, &inForce) != 0 && errno == EINTR) {
  }
}

[[noreturn]] void throwErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool isUtf8Charset(std::string_view charset) {
  std::string folded;
  for (char c : charset) {
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return folded == "utf8";
}

// A stack for the fault handlers, so that they can still run when the program's own stack
// has overflowed.
class AlternateSignalStack {
 public:
  void install() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    // Left uninitialised: its pages are touched only if a handler ever runs on it.
    const std::size_t size = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(SIGSTKSZ));
    memory_.reset(new char[size]);
    stack_t ours{};
    ours.ss_sp = memory_.get();
    ours.ss_size = size;
    if (::sigaltstack(&ours, nullptr) == 0) installed_ = true;
  }
  void remove() {
    if (!installed_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    installed_ = false;
  }

 private:
  std::unique_ptr<char[]> memory_;
  bool installed_ = false;
};

AlternateSignalStack g_signalStack;

}  // namespace

std::optional<std::string> terminalRefusal(int inFd, int outFd) {
  const bool inIsTerminal = ::isatty(inFd) == 1;
  const bool outIsTerminal = ::isatty(outFd) == 1;
  if (inIsTerminal && outIsTerminal) return std::nullopt;
  std::string line = "Numerandia va avviato in un terminale: ";
  if (!inIsTerminal && !outIsTerminal) {
    line += "né lo standard input né lo standard output lo sono.";
  } else if (!inIsTerminal) {
    line += "lo standard input non lo è.";
  } else {
    line += "lo standard output non lo è.";
  }
  return line;
}

bool adoptLocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* charset = ::nl_langinfo(CODESET);
  return charset != nullptr && isUtf8Charset(charset);
}

termios rawSettings(const termios& settings) {
  termios raw = settings;
  // BRKINT would turn a break into SIGINT; ISTRIP would cut UTF-8 bytes to 7 bits.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | PARMRK);
  // IEXTEN would keep Ctrl-V (literal next) and Ctrl-O (discard) as editing keys.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TerminalSession::TerminalSession(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
  if (g_armed.load()) throw std::logic_error("the terminal is already taken over");
  waitForForeground(inFd_);
  // Noted once the terminal is the program's: a shell may set it while a job waits.
  if (::tcgetattr(inFd_, &original_) != 0) throwErrno("reading the terminal settings");
  try {
    saveFileFlags();
    installSignalHandlers();
    enterRawMode();
    recordCursorRestore();
  } catch (...) {
    restore();
    throw;
  }
}

TerminalSession::~TerminalSession() {
  restore();
}

void TerminalSession::saveFileFlags() {
  g_emergency.inFd = inFd_;
  g_emergency.outFd = outFd_;
  g_emergency.settings = original_;
  g_emergency.inFlags = ::fcntl(inFd_, F_GETFL);
  g_emergency.outFlags = ::fcntl(outFd_, F_GETFL);
  if (g_emergency.inFlags < 0 || g_emergency.outFlags < 0) throwErrno("reading the file flags");
  // Nothing here sets a file flag; putting them back guards against any part of the program
  // (or a library) that does, since the terminal is shared with the shell.
  const int inFlags = g_emergency.inFlags;
  const int outFlags = g_emergency.outFlags;
  record([this, inFlags, outFlags] {
    ::fcntl(inFd_, F_SETFL, inFlags);
    if (outFd_ != inFd_) ::fcntl(outFd_, F_SETFL, outFlags);
  });
}

void TerminalSession::installSignalHandlers() {
  g_signalStack.install();
  record([] { g_signalStack.remove(); });

  // From here on a handler may run; it restores with what g_emergency holds.
  g_armed.store(true);

  forEachEndingSignal([&](int s, bool keepIgnored) {
    // A real-time signal that the system running the program keeps for itself (an emulator or
    // a debugger may) cannot take a handler, and is left to it.
    const bool required = s < SIGRTMIN || s > SIGRTMAX;
    installHandler(s, onFatalSignal, SA_ONSTACK, keepIgnored, required);
  });
  // The program goes on after a stop: calls it was making resume.
  installHandler(kStopSignal, onStopSignal, SA_RESTART, true, true);
}

void TerminalSession::installHandler(int signalNumber, void (*handlerFunction)(int), int flags,
                                     bool keepIgnored, bool required) {
  struct sigaction previous {};
  if (::sigaction(signalNumber, nullptr, &previous) != 0) throwErrno("reading a signal action");
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  struct sigaction handler {};
  handler.sa_handler = handlerFunction;
  handler.sa_flags = flags;
  handler.sa_mask = signalsHeldWhileRestoring();
  if (::sigaction(signalNumber, &handler, nullptr) != 0) {
    if (!required) return;
    throwErrno("installing a signal handler");
  }
  record([signalNumber, previous] { ::sigaction(signalNumber, &previous, nullptr); });
}

void TerminalSession::enterRawMode() {
  const termios raw = rawSettings(original_);
  if (::tcsetattr(inFd_, TCSANOW, &raw) != 0) throwErrno("setting raw mode");
  record([this] { ::tcsetattr(inFd_, TCSANOW, &original_); });
  // tcsetattr succeeds when any one of the changes took effect; check that all of them did.
  termios inForce{};
  if (::tcgetattr(inFd_, &inForce) != 0) throwErrno("reading the terminal settings");
  if (!sameSettings(inForce, raw)) {
    errno = ENOTSUP;
    throwErrno("setting raw mode");
  }
  // Bytes already queued went through the settings found at start. Counted after the switch,
  // so that none of them is missed; one that came in between is counted too, which only
  // matters for a Ctrl-J typed in that instant.
  int queued = 0;
  if ((original_.c_iflag & ICRNL) != 0 && ::ioctl(inFd_, FIONREAD, &queued) == 0 && queued > 0) {
    typedAheadWithEnterAsLineFeed_ = static_cast<std::size_t>(queued);
  }
}

void TerminalSession::recordCursorRestore() {
  record([this] {
    writeAll(outFd_, kResetAttributes);
    writeAll(outFd_, kShowCursor);
  });
}

void TerminalSession::restore() {
  // With the signals held back, a handler cannot start half-way through the undos; a signal
  // that comes meanwhile is delivered afterwards, to the dispositions found at start. The
  // undos run even when a stop has already handed the terminal back and it was not taken
  // again: the handlers must go all the same, and setting the terminal back twice is harmless.
  const sigset_t blocked = signalsHeldWhileRestoring();
  sigset_t previousMask;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
  g_armed.store(false);
  runUndos();
  undos_.clear();
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

bool TerminalSession::resume() {
  if (undos_.empty()) return false;  // handed back for good
  waitForForeground(inFd_);
  // Armed first: a stop that comes half-way through hands back whatever was already taken,
  // and the note it leaves brings the program here again.
  g_armed.store(true);
  const termios raw = rawSettings(original_);
  if (::tcsetattr(inFd_, TCSANOW, &raw) != 0) {
    g_armed.store(false);
    return false;
  }
  return writeAll(outFd_, kHideCursor);
}

void TerminalSession::runUndos() {
  for (auto undo = undos_.rbegin(); undo != undos_.rend(); ++undo) (*undo)();
}

}  // namespace platform
