// The real program in its window on an X server of the test's own (Xvfb): keys typed as real X
// events, the window's pixels read back and compared, pixel by pixel, with the renderer's frame
// of the same screen on the simulated machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "console/text_screen.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"
#include "support/spawned_process.h"
#include "support/temporary_folder.h"
#include "support/window_games.h"
#include "support/window_session.h"

namespace {

using console::TextScreen;
using support::expectEndedWith;
using support::kWindowClosedStatus;
using support::lastScreenOf;
using support::Micros;
using support::Millis;
using support::screenAfter;
using support::screensAsking;
using support::screenWhenKeysRunOut;
using support::SimulatedMachine;
using support::windowAtTheEnd;
using support::WindowFit;
using support::WindowSession;
using namespace std::chrono_literals;

using Keys = std::vector<std::vector<std::string>>;

// The keys that type `text` and then press Enter, as xdotool commands.
std::vector<std::string> typeText(const std::string& text) {
  return {"type", "--delay", "1", text};
}
const std::vector<std::string> kEnter = {"key", "Return"};

Keys reply(const std::string& text) {
  return {typeText(text), kEnter};
}

Keys joined(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(WindowStart, OpensAtTheLargestWholeScaleThatFitsWithTheMenuAndTheCursorBlinking) {
  WindowSession game;  // on a 1600 x 1000 screen: twice the 704 x 448 frame fits
  SKIP_OR_FAIL_UNLESS_READY(game);
  const auto at = game.geometry();
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->width, 2 * platform::kFramePixelWidth);
  EXPECT_EQ(at->height, 2 * platform::kFramePixelHeight);

  const std::vector<platform::PixelFrame> phases = support::framesOf(screenAfter(""));
  ASSERT_EQ(phases.size(), 2u) << "the cursor blinks at the prompt";
  EXPECT_TRUE(game.waitForFrame(phases[0])) << game.report();
  EXPECT_TRUE(game.waitForFrame(phases[1])) << game.report();
  EXPECT_TRUE(game.waitForFrame(phases[0])) << game.report();
}

TEST(WindowStart, WithoutATerminalButWithADisplayTheGameOpensItsWindow) {
  WindowSession game({.arguments = {}});  // standard input and output are no terminal
  SKIP_OR_FAIL_UNLESS_READY(game);
  EXPECT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  game.requestClose();
  expectEndedWith(game, kWindowClosedStatus);
}

TEST(WindowStart, WithoutADisplayTheWindowIsRefusedOnOneLine) {
  const support::TemporaryFolder folder("numerandia-no-display");
  ASSERT_TRUE(folder.made());
  const std::string output = folder.path() + "/output";
  {
    support::SpawnedProcess program(
        {.arguments = {NUMERANDIA_PROGRAM, "--window"}, .environment = {}, .outputPath = output});
    const auto exit = program.waitForExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited) << exit->describe();
    EXPECT_EQ(exit->code, 1);
  }
  std::ifstream file(output);
  const std::string said{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(said.rfind("Numerandia non riesce ad aprire una finestra: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(WindowSize, ResizedTheFrameKeepsAWholeScaleCentredWithTheRestInTheBorderColour) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  const TextScreen menu = screenAfter("");
  ASSERT_TRUE(game.waitForScreen(menu)) << game.report();
  // At the screen's corner every size below fits on the screen, which is what is read back.
  ASSERT_TRUE(
      game.client().xdotool({"windowmove", "--sync", std::to_string(game.window()), "0", "0"}));
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1500, 950}, Size{900, 600}, Size{1420, 1000}, Size{704, 448}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    ASSERT_TRUE(game.client().xdotool({"windowsize", std::to_string(game.window()),
                                       std::to_string(size.width), std::to_string(size.height)}));
    ASSERT_TRUE(game.client().waitForSize(game.window(), size.width, size.height));
    EXPECT_TRUE(game.waitForScreen(menu)) << game.report();
  }
}

// With the key wait's key typed ahead, one random value is thrown away and the first two
// additions are 202 + 520 and 133 + 875. The keys typed ahead are as many as the key queue
// holds room for; the rest of the game is typed once its second question shows, at level 9 so
// that its 50 s leave a busy machine time to answer it.
TEST(WindowGame, AGameTypedAheadAndAtItsSecondQuestionRunsToTheScoreWhichStaysUntilAKey) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.typeAhead(joined({reply("1"), reply("9"), reply(" 722"), reply("S")})));
  ASSERT_TRUE(game.waitForAnyScreen(screensAsking("1\r9\r 722\rS\r", "133 + 875 ?")))
      << game.report();
  ASSERT_TRUE(game.type(joined({reply("1008"), reply("n"), reply("n")})));
  const TextScreen score = lastScreenOf({"1\r9\r 722\rS\r", "1008\rn\rn\r"});
  ASSERT_EQ(score.rowText(9).substr(0, 20), "               200  ");
  ASSERT_TRUE(game.waitForEndOfGame(score)) << game.report();

  // The game is over and its last screen stays, the program waiting for a key.
  EXPECT_TRUE(game.program().running());
  EXPECT_TRUE(game.waitForScreen(score, 0ms)) << game.report();
  ASSERT_TRUE(game.type({{"key", "space"}}));
  expectEndedWith(game, 0);
}

TEST(WindowKeys, EditingAndSpecialKeysAtAPromptAsTheTerminalGivesThem) {
  WindowSession game({.keyboardLayout = "it"});  // where é has a key
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  // 1 2, Backspace, x, Esc (the line empties), é, Ctrl-C (code 3, a heart), F1 and Home (each
  // code 0, a blank), Left (as Backspace).
  ASSERT_TRUE(game.type({typeText("12"),
                         {"key", "BackSpace"},
                         typeText("x"),
                         {"key", "Escape"},
                         typeText("é"),
                         {"key", "ctrl+c", "F1", "Home", "Left"}}));
  SimulatedMachine typed;
  typed.type(Micros{0}, "12\bx\x1b\x82\x03");
  typed.press(Micros{0}, console::extendedKey(console::scan::kF1));
  typed.press(Micros{0}, console::extendedKey(console::scan::kHome));
  typed.press(Micros{0}, console::extendedKey(console::scan::kLeft));
  const TextScreen edited = screenWhenKeysRunOut(typed);
  ASSERT_EQ(edited.rowText(edited.cursorRow()).substr(0, 38),
            std::string("Scrivi il numero corrispondente.>? \x82\x03") + '\0');
  EXPECT_TRUE(game.waitForScreen(edited)) << game.report();

  // The keypad's Enter ends the line like the other: the reply is refused and asked again.
  ASSERT_TRUE(game.type({{"key", "KP_Enter"}}));
  SimulatedMachine entered;
  entered.type(Micros{0}, "12\bx\x1b\x82\x03");
  entered.press(Micros{0}, console::extendedKey(console::scan::kF1));
  entered.press(Micros{0}, console::extendedKey(console::scan::kHome));
  entered.press(Micros{0}, console::extendedKey(console::scan::kLeft));
  entered.pressEnter(Micros{0});
  EXPECT_TRUE(game.waitForScreen(screenWhenKeysRunOut(entered))) << game.report();
}

// --- A time-out at level 0, its warning through SDL's disk output. ---

class WindowTimeOut : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/numerandia-window-audio-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    audioPath_ = path;
  }
  void TearDown() override { std::remove(audioPath_.c_str()); }

  std::vector<std::int16_t> samples() const {
    std::ifstream file(audioPath_, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                         (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return out;
  }

  std::string audioPath_;
};

TEST_F(WindowTimeOut, AtLevelZeroTheWarningSoundsAndTheAnswerIsShown) {
  WindowSession game({.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioPath_}});
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.typeAhead(joined({reply("1"), reply("0"), {typeText(" ")}})));
  const TextScreen timedOut = screenAfter("1\r0\r ");
  ASSERT_NE(timedOut.rowText(13).find("Mi dispiace,il tempo e' scaduto."), std::string::npos);
  ASSERT_NE(timedOut.rowText(15).find("La risposta esatta era  722 ."), std::string::npos);
  EXPECT_TRUE(game.waitForScreen(timedOut, 30s)) << game.report();

  ASSERT_TRUE(game.type(joined({reply("n"), reply("n")})));
  SimulatedMachine whole;
  whole.type(Micros{0}, "1\r0\r ");
  whole.type(Micros{20'000'000}, "n\rn\r");
  ASSERT_EQ(whole.runGame(), 0);
  ASSERT_TRUE(game.waitForEndOfGame(windowAtTheEnd(whole))) << game.report();
  // The close button on the last screen ends the program as a key does, with the game's
  // status.
  game.requestClose();
  expectEndedWith(game, 0);

  // One warning: 255 ticks of the time-out's pitch (divisor 9039, 132 Hz), 48000 samples a
  // second.
  const std::vector<std::int16_t> sound = samples();
  std::size_t first = 0;
  while (first < sound.size() && sound[first] == 0) ++first;
  std::size_t last = sound.size();
  while (last > first && sound[last - 1] == 0) --last;
  ASSERT_LT(first, last) << "no sound reached the disk output (" << sound.size() << " samples)";
  constexpr double kSamplesPerTick = 2048.0 * 48000 / 1193182;
  EXPECT_NEAR(static_cast<double>(last - first), 255 * kSamplesPerTick, 2.0);
  int halves = 0;
  for (std::size_t i = first + 1; i < last; ++i) halves += (sound[i] > 0) != (sound[i - 1] > 0);
  const double halfPeriod = static_cast<double>(last - first) / (halves + 1);
  EXPECT_NEAR(halfPeriod, 9039.0 * 48000 / 1193182 / 2, 1.0);
}

// --- Full screen and maximised, under a window manager (openbox). ---

// Waits until the window is (or is not) full screen at `width` x `height`.
bool waitForFullscreen(WindowSession& game, bool fullscreen, int width, int height) {
  const auto deadline = std::chrono::steady_clock::now() + support::kDefaultTimeout;
  for (;;) {
    const auto at = game.geometry();
    if (at && at->width == width && at->height == height &&
        game.client().fullscreen(game.window()) == fullscreen) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    game.client().waitForSize(game.window(), width, height, 20ms);
  }
}

// On a 1280 x 800 screen the window opens at the frame's own size; full screen, the grid at
// twice its size fills the screen, the border cut. F11 and Alt+Enter switch, the keys reach
// no prompt, and out of full screen the window has its size back.
TEST(WindowFullscreen, F11AndAltEnterSwitchAndThePcScreenFillsTheScreen) {
  WindowSession game({.screen = {1280, 800}, .windowManager = true});
  SKIP_OR_FAIL_UNLESS_READY(game);
  const TextScreen menu = screenAfter("");
  ASSERT_TRUE(game.waitForScreen(menu)) << game.report();
  for (const std::vector<std::string>& key :
       {std::vector<std::string>{"key", "F11"}, {"key", "alt+Return"}}) {
    SCOPED_TRACE(key[1]);
    ASSERT_TRUE(game.type({key}));
    ASSERT_TRUE(waitForFullscreen(game, true, 1280, 800));
    EXPECT_TRUE(game.waitForScreen(menu, support::kDefaultTimeout, WindowFit::fillScreen))
        << game.report();
    ASSERT_TRUE(game.type({key}));
    ASSERT_TRUE(
        waitForFullscreen(game, false, platform::kFramePixelWidth, platform::kFramePixelHeight));
    EXPECT_TRUE(game.waitForScreen(menu)) << game.report();
  }
}

TEST(WindowFullscreen, FullscreenStartsFullScreenAndLeavesToTheWindowsOwnSize) {
  WindowSession game({.arguments = {"--fullscreen"}, .screen = {1280, 800}, .windowManager = true});
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(waitForFullscreen(game, true, 1280, 800));
  EXPECT_TRUE(game.waitForScreen(screenAfter(""), support::kDefaultTimeout, WindowFit::fillScreen))
      << game.report();
  ASSERT_TRUE(game.type({{"key", "F11"}}));
  ASSERT_TRUE(
      waitForFullscreen(game, false, platform::kFramePixelWidth, platform::kFramePixelHeight));
}

// Maximised on a 1920 x 1080 screen, twice the grid would fill too little of the height: the
// PC's screen is the largest that fits, each of its pixels the nearest neighbour's.
TEST(WindowFullscreen, MaximisedThePcScreenIsTheLargestThatFits) {
  WindowSession game({.screen = {1920, 1080}, .windowManager = true});
  SKIP_OR_FAIL_UNLESS_READY(game);
  const TextScreen menu = screenAfter("");
  ASSERT_TRUE(game.waitForScreen(menu)) << game.report();
  const auto before = game.geometry();
  ASSERT_TRUE(before.has_value());
  game.client().maximise(game.window());
  const auto deadline = std::chrono::steady_clock::now() + support::kDefaultTimeout;
  while (!game.client().maximised(game.window()) || game.geometry()->width != 1920) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window was not maximised";
    game.client().waitForSize(game.window(), 1920, before->height, 20ms);
  }
  const auto at = game.geometry();
  ASSERT_TRUE(at.has_value());
  ASSERT_FALSE(platform::layoutFor(at->width, at->height, WindowFit::fillScreen).wholeScale());
  EXPECT_TRUE(game.waitForScreen(menu, support::kDefaultTimeout, WindowFit::fillScreen))
      << game.report();
}

// --- The mouse pointer. ---

TEST(WindowPointer, HidesWhileKeysAreTypedAndComesBackWhenTheMouseMoves) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  const auto at = game.geometry();
  ASSERT_TRUE(at.has_value());
  // Away from the screen's centre, where the pointer starts: xdotool waits for a move.
  const std::string x = std::to_string(at->left + at->width / 3);
  const std::string y = std::to_string(at->top + at->height / 3);
  ASSERT_TRUE(game.client().xdotool({"mousemove", "--sync", x, y}));
  const auto waitForPointer = [&](bool hidden) {
    const auto deadline = std::chrono::steady_clock::now() + support::kDefaultTimeout;
    while (game.client().pointerHidden() != hidden) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  };
  EXPECT_TRUE(waitForPointer(false)) << "the pointer is hidden before any key";
  ASSERT_TRUE(game.type({typeText("1")}));
  EXPECT_TRUE(waitForPointer(true)) << "the pointer stays in sight while a key is typed";
  ASSERT_TRUE(game.client().xdotool({"mousemove_relative", "--sync", "5", "5"}));
  EXPECT_TRUE(waitForPointer(false)) << "the pointer stays hidden when the mouse moves";
}

// --- The close button. ---

TEST(WindowClose, AtThePromptEndsTheProgramAtOnceWithNoProcessLeft) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  game.requestClose();
  expectEndedWith(game, kWindowClosedStatus);
}

TEST(WindowClose, DuringACountdownEndsTheProgramAtOnceWithNoProcessLeft) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.typeAhead(joined({reply("1"), reply("9"), {typeText(" ")}})));
  // Any second of the first ten of the level's 50-second countdown.
  SimulatedMachine machine;
  machine.type(Micros{0}, "1\r9\r ");
  machine.runUntilKeysRunOut();  // through the countdown, to the prompt after its time-out
  std::vector<TextScreen> countdown;
  for (const support::Frame& frame : machine.display.frames()) {
    const std::string status = frame.screen.rowText(4);
    for (int seconds = 41; seconds <= 50; ++seconds) {
      if (status.find("HAI  " + std::to_string(seconds) + "   SECONDI") != std::string::npos &&
          frame.screen.rowText(8).find('?') != std::string::npos) {
        countdown.push_back(frame.screen);
      }
    }
  }
  ASSERT_FALSE(countdown.empty());
  ASSERT_TRUE(game.waitForAnyScreen(countdown)) << game.report();
  game.requestClose();
  expectEndedWith(game, kWindowClosedStatus);
}

}  // namespace
