// Taking over a terminal and handing it back, on a pseudo-terminal of the test's own. Signal
// paths run in a child process, so that the signal ends the child and not the test.
#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/pty_harness.h"

namespace {

using platform::TerminalSession;

class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    flagsBefore = ::fcntl(slave, F_GETFL);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }

  termios settingsNow() const {
    termios now{};
    ::tcgetattr(slave, &now);
    return now;
  }
  // What the terminal was sent so far (not yet read). A read waits for what the kernel still
  // holds on its way to the reading side, so everything written before the call is there.
  std::string output() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    return bytes;
  }
  // Types `keys` as a player does before a program starts, and waits until the terminal's
  // line discipline has taken them in: a take-over that came first would find them not yet
  // processed, and they would go through the program's settings instead.
  void typeAhead(std::string_view keys, std::string_view echo) {
    ASSERT_EQ(support::typeAheadAndReadEcho(master, keys, echo.size()), echo)
        << "the terminal's echo of what was typed";
  }
  // How many bytes of complete lines wait to be read, in canonical mode.
  int queuedInput() const {
    int queued = -1;
    ::ioctl(slave, FIONREAD, &queued);
    return queued;
  }
  // Runs `body` in a child process on this terminal; returns how the child ended.
  support::ExitStatus inChild(const std::function<void()>& body,
                              std::initializer_list<int> ignored = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit noCore{0, 0};  // the faults below are expected: no core files
      ::setrlimit(RLIMIT_CORE, &noCore);
      for (int s : ignored) ::signal(s, SIG_IGN);
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return support::ExitStatus::fromWait(status);
  }

  int master = -1;
  int slave = -1;
  termios before{};
  int flagsBefore = 0;
};

TEST_F(Pty, RefusesUnlessBothStandardStreamsAreTerminals) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(platform::terminalRefusal(slave, slave), std::nullopt);
  // The refusal must come with a pipe as input, as output, and as both; one terminal is not
  // enough.
  for (const auto& [in, out] : {std::pair{ends[0], slave}, {slave, ends[1]}, {ends[0], ends[1]}}) {
    const auto refusal = platform::terminalRefusal(in, out);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("terminale"), std::string::npos) << *refusal;
    EXPECT_EQ(refusal->find('\n'), std::string::npos) << "one line, no line end of its own";
  }
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(output(), "") << "a refusal touches nothing";
  EXPECT_TRUE(support::sameSettings(settingsNow(), before));
}

TEST(RawSettings, NoEchoNoLineEditingNoSignalOrFlowKeysNoInputTranslation) {
  termios cooked{};
  // The flags that have to go are all set first, so a zero afterwards shows they were cleared.
  // IUTF8 is among them to show that the clearing is selective.
  cooked.c_iflag = ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | ISTRIP | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  // With these two values a read gives up after half a second (VTIME counts tenths) and returns
  // nothing. The values 1 and 0 expected below make it wait for at least one byte.
  cooked.c_cc[VMIN] = 0;
  cooked.c_cc[VTIME] = 5;
  const termios raw = platform::rawSettings(cooked);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | BRKINT | ISTRIP), 0u);
  EXPECT_EQ(raw.c_iflag & IUTF8, tcflag_t{IUTF8});
  EXPECT_EQ(raw.c_oflag, cooked.c_oflag) << "output processing stays";
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST_F(Pty, TakesOverAndHandsBackExactly) {
  {
    TerminalSession session(slave, slave);
    const termios raw = settingsNow();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(output(), "") << "the display hides the cursor with its first screen";
    EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  }
  EXPECT_TRUE(support::sameSettings(settingsNow(), before))
      << support::settingsDifference(before, settingsNow());
  EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
  EXPECT_EQ(output(), "\x1b[0m\x1b[?25h");
}

TEST_F(Pty, KeysTypedBeforeTheTakeOverAreKept) {
  ASSERT_NO_FATAL_FAILURE(typeAhead("42", "42"));
  TerminalSession session(slave, slave);
  pollfd readable{slave, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 5000), 1);
  char typed[8] = {};
  EXPECT_EQ(::read(slave, typed, sizeof typed), 2);
  EXPECT_STREQ(typed, "42");
}

TEST_F(Pty, CountsTheKeysTypedAheadWhoseEnterBecameLineFeed) {
  ASSERT_NE(before.c_iflag & ICRNL, 0u) << "a new terminal turns CR into LF";
  ASSERT_NO_FATAL_FAILURE(typeAhead("1\r23\r", "1\r\n23\r\n"));
  ASSERT_EQ(queuedInput(), 5) << "two lines wait, each ended by LF";
  TerminalSession session(slave, slave);
  EXPECT_EQ(session.typedAheadWithEnterAsLineFeed(), 5u);
  char typed[8] = {};
  EXPECT_EQ(::read(slave, typed, sizeof typed), 5);
  EXPECT_STREQ(typed, "1\n23\n");
}

TEST_F(Pty, CountsNoTypeAheadWhereCarriageReturnsCameThroughUnchanged) {
  termios keepsCr = before;
  keepsCr.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &keepsCr), 0);
  ASSERT_NO_FATAL_FAILURE(typeAhead("1\r", "1^M"));  // a CR that ends no line
  TerminalSession session(slave, slave);
  EXPECT_EQ(session.typedAheadWithEnterAsLineFeed(), 0u);
  session.restore();
  ::tcsetattr(slave, TCSANOW, &before);
}

TEST_F(Pty, RestoresOnceAndPutsBackFileFlagsChangedMeanwhile) {
  TerminalSession session(slave, slave);
  ::fcntl(slave, F_SETFL, flagsBefore | O_NONBLOCK);
  session.restore();
  EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
  // Throws away the bytes of the take-over and the first restore, so the next check sees only what
  // a second restore would add.
  output();
  session.restore();
  EXPECT_EQ(output(), "") << "a second restore writes nothing";
}

TEST_F(Pty, OneSessionAtATime) {
  TerminalSession session(slave, slave);
  // The second constructor throws while the first session is alive, so no second object exists to
  // restore anything.
  EXPECT_THROW(TerminalSession(slave, slave), std::logic_error);
}

TEST_F(Pty, FailsCleanlyOnSomethingThatIsNotATerminal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A constructor that throws gets no destructor call, so it has to undo by itself whatever it had
  // begun.
  EXPECT_THROW(TerminalSession(ends[0], ends[1]), std::system_error);
  ::close(ends[0]);
  ::close(ends[1]);
  // Nothing was left armed: a session can start afterwards.
  EXPECT_NO_THROW(TerminalSession(slave, slave));
}

// `name` becomes the suffix of the test's name and `signal` is what the child must die of.
// `deliver` is separate because the same signal can be sent or caused by a real fault, as with the
// two SIGSEGV cases.
struct SignalCase {
  const char* name;
  int signal;
  std::function<void()> deliver;
};

class SignalPaths : public Pty, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalPaths, RestoreTheTerminalAndDieOfTheSignal) {
  const SignalCase& path = GetParam();
  // The signal ends the child before the session's destructor can run, so what the parent finds
  // restored was restored on the signal's own path.
  const support::ExitStatus status = inChild([&] {
    TerminalSession session(slave, slave);
    // Something in the program left the terminal non-blocking: the restore undoes that too.
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    path.deliver();
    ::_exit(99);  // not reached: the signal ends the process
  });
  EXPECT_TRUE(status.signaled) << status.describe();
  // The child must still die of the original signal, not exit normally, so that whoever waits for
  // it learns the true cause.
  EXPECT_EQ(status.signal, path.signal) << status.describe();
  EXPECT_TRUE(support::sameSettings(settingsNow(), before))
      << support::settingsDifference(before, settingsNow());
  EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
  // The take-over's bytes come first in this output, hence a search and not an exact comparison.
  const std::string bytes = output();
  EXPECT_NE(bytes.find("\x1b[0m\x1b[?25h"), std::string::npos) << "colours reset, cursor shown";
}

void writeToReadOnlyMemory() {
  // A store into a page mapped for reading only raises a genuine SIGSEGV; `volatile` keeps the
  // compiler from dropping the store.
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

void writeToAClosedPipe() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  ::close(ends[0]);
  [[maybe_unused]] const ssize_t written = ::write(ends[1], "x", 1);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalPaths,
    ::testing::Values(SignalCase{"Term", SIGTERM, [] { ::raise(SIGTERM); }},
                      SignalCase{"Hup", SIGHUP, [] { ::raise(SIGHUP); }},
                      SignalCase{"Int", SIGINT, [] { ::raise(SIGINT); }},
                      SignalCase{"Quit", SIGQUIT, [] { ::raise(SIGQUIT); }},
                      SignalCase{"SegvSent", SIGSEGV, [] { ::raise(SIGSEGV); }},
                      SignalCase{"SegvFault", SIGSEGV, writeToReadOnlyMemory},
                      SignalCase{"Abort", SIGABRT, [] { std::abort(); }},
                      SignalCase{"Bus", SIGBUS, [] { ::raise(SIGBUS); }},
                      SignalCase{"Fpe", SIGFPE, [] { ::raise(SIGFPE); }},
                      SignalCase{"Ill", SIGILL, [] { ::raise(SIGILL); }},
                      SignalCase{"Usr1", SIGUSR1, [] { ::raise(SIGUSR1); }},
                      SignalCase{"Pipe", SIGPIPE, writeToAClosedPipe},
                      SignalCase{"Xcpu", SIGXCPU, [] { ::raise(SIGXCPU); }},
                      SignalCase{"Rtmin", SIGRTMIN, [] { ::raise(SIGRTMIN); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The child makes the terminal its own, takes it over, then hands the foreground to another
// process group of its session, as a shell does when it takes the terminal back from a job
// that runs on. A signal then still sets the terminal back.
TEST_F(Pty, FromTheBackgroundTheHandBackStillSetsTheTerminalBack) {
  const support::ExitStatus status = inChild([&] {
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(90);
    TerminalSession session(slave, slave);
    const pid_t other = ::fork();
    if (other == 0) {
      ::setpgid(0, 0);
      ::pause();  // ended by the hang-up of its session's end
      ::_exit(0);
    }
    ::setpgid(other, other);
    if (::tcsetpgrp(slave, other) != 0) ::_exit(91);
    ::raise(SIGTERM);
    ::_exit(92);
  });
  EXPECT_TRUE(status.signaled) << status.describe();
  EXPECT_EQ(status.signal, SIGTERM) << status.describe();
  EXPECT_TRUE(support::sameSettings(settingsNow(), before))
      << support::settingsDifference(before, settingsNow());
  EXPECT_NE(output().find("\x1b[0m\x1b[?25h"), std::string::npos) << "colours reset, cursor shown";
}

TEST_F(Pty, ATerminationSignalIgnoredAtStartStaysIgnored) {
  const support::ExitStatus status = inChild(
      [&] {
        // SIGHUP is already ignored when the session starts, and the session must not put its own
        // handler in place of that. The raise then has no effect and the body goes on.
        TerminalSession session(slave, slave);
        ::raise(SIGHUP);
        session.restore();
        ::_exit(7);
      },
      {SIGHUP});
  EXPECT_TRUE(status.exited) << status.describe();
  // Code 7 is reached only through the last line of the body; returning early would give 0.
  EXPECT_EQ(status.code, 7);
  EXPECT_TRUE(support::sameSettings(settingsNow(), before));
}

// In a session of its own the child's process group is orphaned: the system discards the stop
// the handler raises, so the child goes on at once, as it does after being continued.
TEST_F(Pty, AStopHandsTheTerminalBackAndResumeTakesItOverAgain) {
  enum Outcome { kOk = 0, kNotHandedBack, kNoContinueNote, kNotTakenAgain, kResumedAfterEnd };
  const support::ExitStatus status = inChild([&] {
    ::setsid();
    static volatile sig_atomic_t continued = 0;
    ::signal(SIGCONT, [](int) { continued = 1; });
    TerminalSession session(slave, slave);
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    ::raise(SIGTSTP);
    if (!support::sameSettings(settingsNow(), before) || ::fcntl(slave, F_GETFL) != flagsBefore) {
      ::_exit(kNotHandedBack);
    }
    if (!continued) ::_exit(kNoContinueNote);
    if (!session.resume() || support::sameSettings(settingsNow(), before)) {
      ::_exit(kNotTakenAgain);
    }
    session.restore();
    if (session.resume()) ::_exit(kResumedAfterEnd);
    ::_exit(kOk);
  });
  EXPECT_TRUE(status.exited) << status.describe();
  EXPECT_EQ(status.code, kOk);
  EXPECT_TRUE(support::sameSettings(settingsNow(), before));
  // Handed back with the line end below the grid, taken again (the cursor hidden), handed back.
  const std::string bytes = output();
  std::size_t at = 0;
  for (const std::string_view step :
       {"\x18\x1b[0m\x1b[?25h\x1b[25;1H\r", "\x1b[?25l", "\x1b[0m\x1b[?25h"}) {
    at = bytes.find(step, at);
    ASSERT_NE(at, std::string::npos) << "no " << ::testing::PrintToString(std::string(step))
                                     << " in " << ::testing::PrintToString(bytes);
    at += step.size();
  }
}

TEST_F(Pty, AStopIgnoredAtStartStaysIgnored) {
  const support::ExitStatus status = inChild(
      [&] {
        // Exit code 1 would mean the ignored stop still handed the terminal back. Leaving through
        // _exit skips the destructor, so the terminal stays raw until TearDown closes it.
        TerminalSession session(slave, slave);
        ::raise(SIGTSTP);
        ::_exit(support::sameSettings(settingsNow(), before) ? 1 : 0);
      },
      {SIGTSTP});
  EXPECT_TRUE(status.exited) << status.describe();
  EXPECT_EQ(status.code, 0) << "the terminal stays taken over";
}

TEST_F(Pty, ASignalAfterTheRestoreFindsTheDispositionsOfTheStart) {
  const support::ExitStatus status = inChild([&] {
    { TerminalSession session(slave, slave); }
    ::raise(SIGTERM);
    ::_exit(0);
  });
  EXPECT_TRUE(status.signaled);
  EXPECT_EQ(status.signal, SIGTERM);
  // Only the normal hand-back wrote: no emergency bytes after it.
  EXPECT_EQ(output(), "\x1b[0m\x1b[?25h");
}

}  // namespace
