// The real program in its window on a Wayland compositor of the test's own (headless sway, run
// as nobody when the tests run as root): keys typed through a virtual keyboard, the window's
// pixels read back from the compositor and compared, pixel by pixel, with the renderer's frame
// of the same screen on the simulated machine; full screen and back; the close button; and a
// display that never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"
#include "support/simulated_machine.h"
#include "support/spawned_process.h"
#include "support/wayland_session.h"
#include "support/window_games.h"
#include "support/x_client.h"
#include "support/x_server.h"

namespace {

using console::TextScreen;
using platform::kFramePixelHeight;
using platform::kFramePixelWidth;
using support::expectEndedWith;
using support::kWindowClosedStatus;
using support::lastScreenOf;
using support::Micros;
using support::screenAfter;
using support::screensAsking;
using support::SimulatedMachine;
using support::WaylandSession;
using support::WindowFit;
using namespace std::chrono_literals;

using Keys = std::vector<std::vector<std::string>>;

// The keys of a reply: its text, then Enter.
Keys reply(const std::string& text) {
  return {{text}, {"-k", "Return"}};
}

Keys joined(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// With no X server named, the window opens on Wayland, at the largest whole scale that fits
// the 1600 x 1000 output, and shows the menu exactly.
TEST(WaylandWindow, OpensOnTheCompositorWithTheMenuAsTheRendererDrawsIt) {
  WaylandSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  EXPECT_TRUE(game.waitForWindow(false, 2 * kFramePixelWidth, 2 * kFramePixelHeight));
  EXPECT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
}

// As from the desktop's menu: no terminal, only the compositor named.
TEST(WaylandWindow, WithoutATerminalTheGameOpensItsWindowThere) {
  WaylandSession game({.arguments = {}});
  SKIP_OR_FAIL_UNLESS_READY(game);
  EXPECT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
}

// As many keys typed ahead as the key queue holds room for, the rest once the second question
// shows: the first two additions are 202 + 520 and 133 + 875, at level 9 so that the second
// one's 50 s leave a busy machine time to answer it.
TEST(WaylandWindow, AWholeGameTypedPlaysToTheScoreWhichStaysUntilAKey) {
  WaylandSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  ASSERT_TRUE(game.typeAhead(joined({reply("1"), reply("9"), reply(" 722"), reply("S")})));
  ASSERT_TRUE(game.waitForAnyScreen(screensAsking("1\r9\r 722\rS\r", "133 + 875 ?")))
      << game.report();
  ASSERT_TRUE(game.type(joined({reply("1008"), reply("n"), reply("n")})));
  const TextScreen score = lastScreenOf({"1\r9\r 722\rS\r", "1008\rn\rn\r"});
  ASSERT_EQ(score.rowText(9).substr(0, 20), "               200  ");
  ASSERT_TRUE(game.waitForEndOfGame(score)) << game.report();
  EXPECT_TRUE(game.program().running());
  ASSERT_TRUE(game.type({{"-k", "space"}}));
  expectEndedWith(game, 0);
}

TEST(WaylandWindow, TheCloseButtonEndsTheProgramAtOnceWithStatus130) {
  WaylandSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
  ASSERT_TRUE(game.requestClose());
  expectEndedWith(game, kWindowClosedStatus);
}

// On a 1280 x 800 output the window opens at the frame's own size; full screen, the grid at
// twice its size fills the output, the border cut; F11 and Alt+Enter switch, and the window
// gets its size back. The keys reach no prompt.
TEST(WaylandWindow, F11AndAltEnterSwitchFullScreenWhereThePcScreenFillsTheOutput) {
  WaylandSession game({.compositor = {1280, 800}});
  SKIP_OR_FAIL_UNLESS_READY(game);
  const TextScreen menu = screenAfter("");
  ASSERT_TRUE(game.waitForWindow(false, kFramePixelWidth, kFramePixelHeight));
  ASSERT_TRUE(game.waitForScreen(menu)) << game.report();

  ASSERT_TRUE(game.type({{"-k", "F11"}}));
  ASSERT_TRUE(game.waitForWindow(true, 1280, 800));
  EXPECT_TRUE(game.waitForScreen(menu, support::kDefaultTimeout, WindowFit::fillScreen))
      << game.report();
  ASSERT_TRUE(game.type({{"-M", "alt", "-k", "Return", "-m", "alt"}}));
  ASSERT_TRUE(game.waitForWindow(false, kFramePixelWidth, kFramePixelHeight));
  EXPECT_TRUE(game.waitForScreen(menu)) << game.report();
  ASSERT_TRUE(game.type({{"-M", "alt", "-k", "Return", "-m", "alt"}}));
  ASSERT_TRUE(game.waitForWindow(true, 1280, 800));
  ASSERT_TRUE(game.type({{"-k", "F11"}}));
  ASSERT_TRUE(game.waitForWindow(false, kFramePixelWidth, kFramePixelHeight));
  EXPECT_TRUE(game.waitForScreen(menu)) << game.report();
}

TEST(WaylandWindow, FullscreenStartsFullScreen) {
  WaylandSession game({.arguments = {"--fullscreen"}, .compositor = {1280, 800}});
  SKIP_OR_FAIL_UNLESS_READY(game);
  ASSERT_TRUE(game.waitForWindow(true, 1280, 800));
  EXPECT_TRUE(game.waitForScreen(screenAfter(""), support::kDefaultTimeout, WindowFit::fillScreen))
      << game.report();
  ASSERT_TRUE(game.type({{"-k", "F11"}}));
  EXPECT_TRUE(game.waitForWindow(false, kFramePixelWidth, kFramePixelHeight));
  EXPECT_TRUE(game.waitForScreen(screenAfter(""))) << game.report();
}

// With both an X server and a Wayland compositor named, the window opens on the X server
// (through Xwayland on a Wayland desktop): there SDL needs no 3D driver at all.
TEST(WaylandWindow, WithAnXServerNamedTooTheWindowOpensOnTheXServer) {
  support::WaylandCompositor compositor;
  if (compositor.cannotRunHere()) GTEST_SKIP() << compositor.whyNot();
  ASSERT_TRUE(compositor.running()) << compositor.whyNot();
  support::XvfbServer x;
  if (!x.running()) GTEST_SKIP() << x.whyNot();
  support::XClient client(x.display());
  ASSERT_TRUE(client.connected());
  const std::string program = compositor.reachableCopy(NUMERANDIA_PROGRAM);
  ASSERT_FALSE(program.empty());
  std::vector<std::string> environment = compositor.clientEnvironment();
  environment.insert(environment.end(),
                     {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"});
  support::SpawnedProcess game(
      {.arguments = {program, "--window"}, .environment = environment, .user = compositor.user()});
  EXPECT_TRUE(client.waitForWindow("Numerandia").has_value());
  EXPECT_FALSE(compositor.window("Numerandia").has_value());
}

// SDL's Wayland driver starts EGL for every window: where it cannot (as without the packages
// the program recommends), the window is refused on one line with status 1.
TEST(WaylandWindow, WithoutEglTheWindowIsRefusedNamingThePackages) {
  support::WaylandCompositor compositor;
  if (compositor.cannotRunHere()) GTEST_SKIP() << compositor.whyNot();
  ASSERT_TRUE(compositor.running()) << compositor.whyNot();
  const std::string program = compositor.reachableCopy(NUMERANDIA_PROGRAM);
  ASSERT_FALSE(program.empty());
  char output[] = "/tmp/numerandia-no-egl-XXXXXX";
  const int fd = ::mkstemp(output);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::vector<std::string> environment = compositor.clientEnvironment();
  environment.insert(environment.end(), {"SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1",
                                         "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"});
  {
    support::SpawnedProcess game({.arguments = {program, "--window"},
                                  .environment = environment,
                                  .outputPath = output,
                                  .user = compositor.user()});
    const auto exit = game.waitForExit();
    ASSERT_TRUE(exit.has_value()) << "the program did not end";
    EXPECT_TRUE(exit->exited) << exit->describe();
    EXPECT_EQ(exit->code, 1);
  }
  std::ifstream file(output);
  const std::string said{std::istreambuf_iterator<char>(file), {}};
  std::remove(output);
  // (A sanitizer build may add its own report below.)
  EXPECT_EQ(said.substr(0, said.find('\n') + 1),
            "Numerandia non riesce ad aprire una finestra: SDL non riesce a crearla (su Wayland le "
            "servono EGL e un driver di Mesa: pacchetti libegl1 e libgl1-mesa-dri).\n");
}

// --- A display that takes the connection and never answers. ---

class SilentDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    char directory[] = "/tmp/numerandia-silent-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    directory_ = directory;
    listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory_ + "/wayland-0";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening_, 4), 0);
  }
  void TearDown() override {
    if (listening_ >= 0) ::close(listening_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string directory_;
  int listening_ = -1;
};

TEST_F(SilentDisplay, TheWindowIsRefusedInItalianWithStatus1) {
  const std::string output = directory_ + "/said";
  {
    support::SpawnedProcess program(
        {.arguments = {NUMERANDIA_PROGRAM, "--window"},
         .environment = {"XDG_RUNTIME_DIR=" + directory_, "WAYLAND_DISPLAY=wayland-0",
                         "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"},
         .outputPath = output});
    const auto exit = program.waitForExit(support::kWindowTimeout);
    ASSERT_TRUE(exit.has_value()) << "the program still waits on the display";
    EXPECT_TRUE(exit->exited) << exit->describe();
    EXPECT_EQ(exit->code, 1);
  }
  std::ifstream file(output);
  const std::string said{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(said,
            "Numerandia non riesce ad aprire una finestra: il display non l'ha mostrata entro 2 "
            "secondi.\n");
}

}  // namespace
