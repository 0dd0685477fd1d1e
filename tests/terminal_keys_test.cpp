// The terminal's keyboard over a real pseudo-terminal (and a pipe): collecting never blocks,
// waits end, a hang-up ends the keyboard, the descriptor stays blocking, resizes are noted.
#include "platform/terminal/terminal_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/local_clock.h"

namespace console {
// Test output for a queue: "{code:scanCode ...}".
void PrintTo(const KeyQueue& queue, std::ostream* out) {
  *out << '{';
  for (std::size_t i = 0; i < queue.size(); ++i) {
    *out << (i == 0 ? "" : " ") << int{queue[i].code} << ':' << int{queue[i].scanCode};
  }
  *out << '}';
}
}  // namespace console

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyQueue;
using console::Micros;
using platform::TerminalKeys;
using namespace std::chrono_literals;

class TerminalKeysTest : public ::testing::Test {
 protected:
  // The test body declares its own keyboard, so that object is gone before TearDown closes the
  // descriptor it reads.
  void SetUp() override {
    ASSERT_EQ(openpty(&terminal_, &input_, nullptr, nullptr, nullptr), 0);
    // As the program sets it: every byte reaches the reader as typed.
    termios settings{};
    ASSERT_EQ(tcgetattr(input_, &settings), 0);
    // Raw mode turns off line editing and the change of CR into LF. Without it a lone key would be
    // held until a line end, and "\r" would arrive as "\n".
    cfmakeraw(&settings);
    ASSERT_EQ(tcsetattr(input_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    closeTerminal();
    close(input_);
  }

  void type(std::string_view bytes) {
    // A short write counts as a failure. The assertion leaves only this helper, so the calling
    // test goes on after it.
    ASSERT_EQ(write(terminal_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeTerminal() {
    if (terminal_ >= 0) close(terminal_);
    // The -1 makes a second call do nothing: after the hang-up test TearDown calls this again, and
    // must not close a number that may have been reused.
    terminal_ = -1;
  }

  // Collects until `count` keys are queued, sleeping in between, for a generous while at
  // most; the bytes may take a moment to cross the pseudo-terminal.
  KeyQueue collect(TerminalKeys& keys, std::size_t count) {
    KeyQueue queue;
    keys.collectKeys(queue);
    const Micros deadline = clock_.now() + 15s;
    while (queue.size() < count && clock_.now() < deadline) {
      // Each wait lasts at most 100 ms and never goes past the deadline. On a timeout the queue
      // comes back short, and the caller's comparison shows which keys are missing.
      keys.waitForKeys(std::min(deadline, clock_.now() + 100ms));
      keys.collectKeys(queue);
    }
    return queue;
  }

  int terminal_ = -1;  // the terminal's side: what the player types is written here
  int input_ = -1;     // the program's side
  platform::LocalClock clock_;
};

TEST_F(TerminalKeysTest, CollectKeysReturnsAtOnceAndThenDecodesWhatCame) {
  TerminalKeys keys(input_, clock_);
  KeyQueue queue;
  keys.collectKeys(queue);
  EXPECT_TRUE(queue.empty());

  type("7\x1b[A\r");
  // Five bytes make three keys: the escape sequence of three bytes is a single extended key, and
  // CR stays code 13.
  EXPECT_EQ(collect(keys, 3), (KeyQueue{charKey('7'), extendedKey(72), charKey(13)}));
}

TEST_F(TerminalKeysTest, LoneEscIsSettledWithoutAnotherKey) {
  TerminalKeys keys(input_, clock_);
  type("\x1b");
  KeyQueue queue = collect(keys, 1);
  // An unlimited wait ends when the Esc is due, so this returns.
  while (queue.empty()) {
    keys.waitForKeys(Micros::max());
    keys.collectKeys(queue);
  }
  EXPECT_EQ(queue, KeyQueue{charKey(27)});
}

TEST_F(TerminalKeysTest, LineFeedsTypedAheadAreEnterAndLaterOnesCtrlJ) {
  TerminalKeys keys(input_, clock_);
  // The count is in bytes, not in line feeds: of "1\n\n" the '1' uses up one and the two line
  // feeds the rest. The line feed after "2" is therefore past the count and keeps its code 10.
  keys.readLineFeedsAsEnter(3);
  type("1\n\n");
  EXPECT_EQ(collect(keys, 3), (KeyQueue{charKey('1'), charKey(13), charKey(13)}));
  type("2\n");
  EXPECT_EQ(collect(keys, 2), (KeyQueue{charKey('2'), charKey(10)}));
}

TEST_F(TerminalKeysTest, WaitForKeysReturnsAtTheDeadline) {
  TerminalKeys keys(input_, clock_);
  keys.waitForKeys(clock_.now() + 20ms);
  // A deadline already in the past must return too; a wait that took it for a long one would hang
  // here.
  keys.waitForKeys(clock_.now() - 20ms);
  KeyQueue queue;
  keys.collectKeys(queue);
  EXPECT_TRUE(queue.empty());
}

TEST_F(TerminalKeysTest, HangUpEndsTheKeyboardForGood) {
  TerminalKeys keys(input_, clock_);
  closeTerminal();
  // Closing the other side of a pseudo-terminal hangs this one up. The throw may come from the
  // first collect or from a later round.
  EXPECT_THROW(collect(keys, 1), console::KeyboardGone);
  KeyQueue queue;
  EXPECT_THROW(keys.collectKeys(queue), console::KeyboardGone);
  // The end is remembered: even an unlimited wait throws instead of sleeping for keys that cannot
  // come.
  EXPECT_THROW(keys.waitForKeys(Micros::max()), console::KeyboardGone);
}

TEST_F(TerminalKeysTest, KeysBeforeTheEndOfInputAreQueued) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "ab", 2), 2);
  close(pipeFds[1]);
  // Declared outside the keyboard's block and filled by reference, so the keys gathered before the
  // throw can still be read after it.
  KeyQueue queue;
  {
    TerminalKeys keys(pipeFds[0], clock_);
    // The end may be noticed in the call that reads "ab" or in a later one, so a few attempts are
    // allowed.
    EXPECT_THROW(
        {
          for (int attempt = 0; attempt < 10; ++attempt) keys.collectKeys(queue);
        },
        console::KeyboardGone);
  }
  close(pipeFds[0]);
  EXPECT_EQ(queue, (KeyQueue{charKey('a'), charKey('b')}));
}

// A flood is taken in a slice at a time, so that the game can look at its clock between
// slices; what the queue has no room for is dropped.
TEST_F(TerminalKeysTest, ACollectTakesInABoundedSliceOfAFloodAndKeepsWhatTheQueueHoldsRoomFor) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string flood(20000, 'x');
  ASSERT_EQ(write(pipeFds[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
  {
    TerminalKeys keys(pipeFds[0], clock_);
    KeyQueue queue;
    keys.collectKeys(queue);
    EXPECT_TRUE(queue.full());
    int unread = 0;
    ASSERT_EQ(ioctl(pipeFds[0], FIONREAD, &unread), 0);
    EXPECT_GT(unread, 0) << "one collect read the whole flood";
    EXPECT_LT(unread, static_cast<int>(flood.size()));

    queue.pop();
    keys.collectKeys(queue);
    EXPECT_TRUE(queue.full()) << "the room made is filled from the next slice";
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(TerminalKeysTest, FileStatusFlagsStayAsTheyWere) {
  // These flags belong to the open terminal, which other processes may share. Setting O_NONBLOCK,
  // even for a moment, would change their reads as well.
  const int flags = fcntl(input_, F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);
  {
    TerminalKeys keys(input_, clock_);
    KeyQueue queue;
    keys.collectKeys(queue);
    keys.waitForKeys(clock_.now() + 1ms);
    type("x");
    collect(keys, 1);
    EXPECT_EQ(fcntl(input_, F_GETFL), flags);
  }
  EXPECT_EQ(fcntl(input_, F_GETFL), flags);
}

TEST_F(TerminalKeysTest, ResizeRunsTheHandlerWhereKeysAreCollected) {
  struct sigaction before {};
  sigaction(SIGWINCH, nullptr, &before);
  {
    TerminalKeys keys(input_, clock_);
    int resizes = 0;
    keys.setResizeHandler([&] { ++resizes; });
    // raise() returns after the signal handler has run, so a count still at 0 shows that the work
    // was put off.
    raise(SIGWINCH);
    EXPECT_EQ(resizes, 0) << "the signal handler itself must not run it";
    KeyQueue queue;
    keys.collectKeys(queue);
    EXPECT_EQ(resizes, 1);

    raise(SIGWINCH);
    // Signals that come before the next wait or collect merge into one note: the count goes from 1
    // to 2, not to 3.
    raise(SIGWINCH);
    keys.waitForKeys(Micros::max());  // wakes for the note
    EXPECT_EQ(resizes, 2);
    keys.collectKeys(queue);
    EXPECT_EQ(resizes, 2);
  }
  struct sigaction after {};
  sigaction(SIGWINCH, nullptr, &after);
  // Destroying the keyboard puts back the disposition that was there before it.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(TerminalKeysTest, ContinueRunsItsHandlerWhereKeysAreCollectedBeforeTheResize) {
  struct sigaction before {};
  sigaction(SIGCONT, nullptr, &before);
  {
    TerminalKeys keys(input_, clock_);
    std::string handled;
    keys.setContinueHandler([&] { handled += 'c'; });
    keys.setResizeHandler([&] { handled += 'w'; });
    // Raised in the opposite order to the one expected, so "cw" cannot come from the order of
    // arrival.
    raise(SIGWINCH);
    raise(SIGCONT);
    raise(SIGCONT);
    EXPECT_EQ(handled, "") << "the signal handlers themselves must not run them";
    keys.waitForKeys(Micros::max());  // wakes for the notes
    EXPECT_EQ(handled, "cw") << "once each, the terminal taken back before the new size";
    KeyQueue queue;
    keys.collectKeys(queue);
    EXPECT_EQ(handled, "cw");
  }
  struct sigaction after {};
  sigaction(SIGCONT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
