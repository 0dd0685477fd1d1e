// The real program in a pseudo-terminal, read back through a terminal emulator and led
// through the game's first screens, for the benchmarks that measure it from outside.
//
//   bench::GameSession game;
//   game.reachOperationPrompt();
//   game.chooseOperationAndLevel(1, 9);
//   game.startQuestion();
//
// Every wait has a generous timeout and throws std::runtime_error, naming what it waited
// for, when the program does not get there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/pty_harness.h"

namespace bench {

// What the benchmarks type and look for.
inline constexpr std::string_view kOperationPrompt = "Scrivi il numero corrispondente.>? ";
inline constexpr std::string_view kKeyRequest = "Premi un tasto qualsiasi...";
inline constexpr std::string_view kStatusLineEnd = "SECONDI PER RISPONDERE.";
// The rows of the question screen.
inline constexpr int kStatusRow = 4;
inline constexpr int kQuestionRow = 8;
inline constexpr int kFirstAnswerColumn = 30;

// The audio driver the program is started with: SDL_AUDIODRIVER as this process has it, or
// the dummy driver, which needs no sound device.
std::string audioDriver();

// An 80 x 25 xterm-256color terminal in a UTF-8 locale, with the audio driver above.
support::PtyOptions defaultTerminal();

class GameSession {
 public:
  explicit GameSession(support::PtyOptions options = defaultTerminal());

  support::PtyHarness& terminal() { return terminal_; }
  pid_t pid() const { return terminal_.pid(); }

  void waitFor(std::string_view text);
  void waitUntil(const std::function<bool()>& done, std::string_view what);

  // Waits for the first menu's operation prompt, cursor shown after it.
  void reachOperationPrompt();
  // Types the operation and level replies and waits for the key request.
  void chooseOperationAndLevel(int operation, int level);
  // Types the key that ends the key wait and waits for the first status line.
  void startQuestion();

  // The seconds the status line shows, if it shows any.
  std::optional<int> secondsLeft() const;
  // Waits until the status line shows another value than now, then lets the second's
  // output settle, so that what the program writes at one second is read as a whole.
  int waitForNextSecond();

 private:
  support::PtyHarness terminal_;
};

}  // namespace bench
