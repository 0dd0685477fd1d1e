// The program: answers the command line, takes over the terminal and the audio device, runs
// the game and hands everything back.
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "console/console.h"
#include "platform/audio/open_tone_device.h"
#include "platform/local_clock.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_mode.h"
#include "quiz/command_line.h"
#include "quiz/game.h"

namespace {

// Exit status when the terminal hung up under the game, as a shell reports a hang-up.
constexpr int kTerminalGoneStatus = 129;
// Exit status when the terminal could not be taken over at all.
constexpr int kNoTerminalStatus = 1;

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
  const auto tones = platform::openToneDevice();
  int status = 0;
  {
    console::Console console({display, keys, clock, *tones});
    try {
      status = quiz::runGame(console);
    } catch (const console::KeyboardGone&) {
      status = kTerminalGoneStatus;
    }
  }
  session.restore();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (quiz::handleCommandLine(argc, argv, NUMERANDIA_VERSION, stdout, stderr, status) ==
      quiz::CommandLineAction::exitNow) {
    return status;
  }
  if (const auto refusal = platform::terminalRefusal()) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return kNoTerminalStatus;
  }
  const bool utf8 = platform::adoptLocaleIsUtf8();
  try {
    return playOnThisTerminal(utf8);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "numerandia: %s\n", error.what());
    return kNoTerminalStatus;
  }
}
