// The program in the terminal or in a window: answers the command line, takes over the
// terminal (or opens a window) and the audio device, runs the game and hands everything back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/command_line.h"
#include "app/system_error_text.h"
#include "console/console.h"
#include "platform/audio/deferred_tone_device.h"
#include "platform/audio/open_tone_device.h"
#include "platform/exit_deadline.h"
#include "platform/local_clock.h"
#include "platform/terminal/first_screen_hold.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_type.h"
#include "platform/window/pumping_tone_device.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_face.h"
#include "quiz/game.h"

namespace {

// Exit status when the terminal hung up under the game, as a shell reports a hang-up.
constexpr int kTerminalGoneStatus = 129;
// Exit status when the terminal could not be taken over at all or cannot show the game, or no
// window opened.
constexpr int kNoTerminalStatus = 1;
// Exit status when the player closed the window before the game's end, as a shell reports a
// game the player interrupted.
constexpr int kWindowClosedStatus = 130;

int playOnThisTerminal(bool utf8) {
  // Raw mode first, so that keys typed from now on are neither echoed nor lost.
  platform::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  platform::LocalClock clock;
  platform::TerminalKeys keys(STDIN_FILENO, clock);
  keys.readLineFeedsAsEnter(session.typedAheadWithEnterAsLineFeed());
  platform::TerminalDisplay display(STDOUT_FILENO,
                                    {platform::detectColorModeFromEnvironment(), utf8});
  keys.setResizeHandler([&display] { display.handleResize(); });
  // Back from a stop: the terminal was handed back and others may have used it meanwhile.
  // One that will not be taken again is as good as gone.
  keys.setContinueHandler([&session, &display] {
    if (!session.resume()) throw console::KeyboardGone{};
    display.redraw();
  });
  // The start-up's first screen goes out whole, once the game is ready for the first key; the
  // tone device opens after it.
  platform::DeferredToneDevice tones(platform::openToneDevice);
  platform::FirstScreenHold firstScreen(keys, display, [&tones] { tones.open(); });
  int status = 0;
  {
    console::Console console({display, firstScreen, clock, tones});
    try {
      status = quiz::runGame(console);
    } catch (const console::KeyboardGone&) {
      status = kTerminalGoneStatus;
    }
  }
  session.restore();
  return status;
}

// The same game in a window of its own. The last screen stays until a key or the close
// button; the close button before that ends the game at once.
int playInWindow(platform::SdlWindow& window) {
  platform::LocalClock clock;
  platform::WindowFace face(window, clock);
  const auto tones = platform::openToneDevice();
  platform::PumpingToneDevice pumpingTones(*tones, clock, [&face] { face.pumpEvents(); });
  int status = 0;
  try {
    {
      console::Console console({face, face, clock, pumpingTones});
      status = quiz::runGame(console);
    }
  } catch (const platform::WindowClosed&) {
    return kWindowClosedStatus;
  }
  // Closing the last screen is as good as a key.
  face.holdUntilKeyOrClose();
  return status;
}

// A window that is not on the screen within this time will not be: the program says so rather
// than play unseen.
constexpr std::chrono::seconds kWindowShownWithin{2};
constexpr const char* kNoWindow = "Numerandia non riesce ad aprire una finestra: ";

int playInWindow(platform::WindowStart start) {
  std::unique_ptr<platform::SdlWindow> window;
  try {
    const platform::ExitDeadline shownInTime(
        kWindowShownWithin,
        std::string(kNoWindow) + "il display non l'ha mostrata entro " +
            std::to_string(kWindowShownWithin.count()) + " secondi.\n",
        kNoTerminalStatus);
    window = platform::SdlWindow::open("Numerandia", start);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s%s.\n", kNoWindow, error.what());
    return kNoTerminalStatus;
  }
  return playInWindow(*window);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const app::CommandLineAction action =
      app::handleCommandLine(argc, argv, NUMERANDIA_VERSION, stdout, stderr, status);
  if (action == app::CommandLineAction::exitNow) return status;
  if (action == app::CommandLineAction::playInWindow) return playInWindow({});
  if (action == app::CommandLineAction::playFullscreen) return playInWindow({.fullscreen = true});
  if (const auto refusal = platform::terminalRefusal()) {
    if (platform::desktopNamed()) return playInWindow({});
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return kNoTerminalStatus;
  }
  if (const auto refusal = platform::terminalTypeRefusal(&std::getenv)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return kNoTerminalStatus;
  }
  const bool utf8 = platform::adoptLocaleIsUtf8();
  try {
    return playOnThisTerminal(utf8);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "Numerandia non riesce a usare il terminale: %s.\n",
                 app::systemErrorText(error.code().value()).c_str());
    return kNoTerminalStatus;
  }
}
