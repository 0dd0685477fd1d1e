// Figures for the real program in a pseudo-terminal: the time from its start to the first
// full screen (the menu with the cursor after the operation prompt), and its peak memory.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/figures.h"
#include "support/game_session.h"
#include "support/process_stats.h"

namespace {

using bench::GameSession;
using Clock = std::chrono::steady_clock;

constexpr int kStarts = 15;
constexpr std::string_view kTimeOutNotice = "Mi dispiace,il tempo e' scaduto.";
constexpr std::string_view kAgainPrompt = "Ancora(S/N)? ";
constexpr std::string_view kOtherOperationPrompt = "Altra operazione(S/N)? ";
constexpr std::string_view kFarewell = "Grazie per la partita!";

std::string mebibytes(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return text;
}

long peakOf(const GameSession& game) {
  const auto kib = bench::peakResidentKib(game.pid());
  if (!kib) throw std::runtime_error("the program's memory could not be read");
  return *kib;
}

// Each start is a new process, from the fork until the menu's prompt and cursor are shown.
void measureStarts() {
  std::vector<double> micros;
  long peak = 0;
  for (int i = 0; i < kStarts; ++i) {
    const auto start = Clock::now();
    GameSession game;
    game.reachOperationPrompt();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    peak = std::max(peak, peakOf(game));
  }
  const bench::Spread spread = bench::spreadOf(micros);
  bench::printFigure("Start-up to the menu's prompt, cursor shown",
                     "median " + bench::millis(spread.median) + ", max " +
                         bench::millis(spread.max) + " (" + std::to_string(kStarts) + " starts)");
  bench::printFigure("Peak memory (VmHWM) at the menu's prompt", mebibytes(peak));
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// One short game that sounds both warning tones: a refused menu reply, a question at the
// hardest level left to time out, then the way out to the final score.
void measureGame() {
  GameSession game;
  game.reachOperationPrompt();
  game.terminal().send("5\r");
  game.waitUntil(
      [&] { return occurrences(game.terminal().screenText(), bench::kOperationPrompt) == 2; },
      "the operation prompt again after a refused reply");
  game.chooseOperationAndLevel(2, 0);
  game.startQuestion();
  game.waitFor(kTimeOutNotice);
  game.waitFor(kAgainPrompt);
  const long peak = peakOf(game);
  game.terminal().send("n\r");
  game.waitFor(kOtherOperationPrompt);
  game.terminal().send("n\r");
  game.waitFor(kFarewell);
  bench::printFigure("Peak memory (VmHWM) after a refused reply and a time-out, both tones sounded",
                     mebibytes(peak));
  const auto status = game.terminal().waitForExit();
  if (!status) throw std::runtime_error("the program did not end after the final score");
  if (!status->exited || status->code != 0) {
    throw std::runtime_error("the program ended with " + status->describe());
  }
}

}  // namespace

int main() {
  int status = 0;
  for (const auto& measure : {measureStarts, measureGame}) {
    try {
      measure();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_startup: %s\n", failure.what());
      bench::printNotMeasured("Start-up and memory", "the run failed (see its log)");
      status = 1;
    }
  }
  return status;
}
