// Figures for the real program in a pseudo-terminal: the time from its start to the first
// full screen (the menu with the cursor after the operation prompt), side by side with a plain
// terminal game's first question (Debian's bsdgames arithmetic) in the same harness; the
// shared libraries loaded by then; and its peak memory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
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

// The plain terminal game the start is compared with, and what it shows first: its first
// question ("3 + 5 =").
constexpr const char* kArithmetic = "/usr/games/arithmetic";
constexpr std::string_view kArithmeticQuestion = " = ";
constexpr std::string_view kFirstScreenGoal = "within 1.1 x of arithmetic's first question";

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both programs started in turn, each time a new process in a new pseudo-terminal, from the
// fork until the first full screen: the menu with its prompt and cursor, the question.
void measureFirstScreenAgainstArithmetic() {
  if (::access(kArithmetic, X_OK) != 0) {
    bench::printNotMeasured("First full screen against bsdgames arithmetic",
                            "arithmetic is not installed (make bench installs bsdgames)",
                            kFirstScreenGoal);
    return;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int i = 0; i < kStarts; ++i) {
    auto start = Clock::now();
    {
      GameSession game;
      game.reachOperationPrompt();
      ours.push_back(millisSince(start));
    }
    support::PtyOptions options = bench::defaultTerminal();
    options.program = kArithmetic;
    start = Clock::now();
    GameSession arithmetic(options);
    arithmetic.waitFor(kArithmeticQuestion);
    theirs.push_back(millisSince(start));
  }
  const double ourMedian = bench::spreadOf(ours).median;
  const double theirMedian = bench::spreadOf(theirs).median;
  char figure[160];
  std::snprintf(figure, sizeof figure,
                "median %.2f ms against %.2f ms: %.2f x (%d starts of each, in turn)", ourMedian,
                theirMedian, ourMedian / theirMedian, kStarts);
  bench::printFigure("First full screen against bsdgames arithmetic's first question", figure,
                     kFirstScreenGoal);
}

// The shared objects mapped into the program once its first screen is up, and its memory.
void measureFirstPrompt() {
  GameSession game;
  game.reachOperationPrompt();
  const std::vector<std::string> libraries = bench::sharedLibraries(game.pid());
  std::string figure = std::to_string(libraries.size()) + ":";
  for (const std::string& library : libraries) figure += " " + library;
  bench::printFigure("Shared libraries loaded at the first prompt", figure,
                     "the C run-time libraries only");
  bench::printFigure("Peak memory (VmHWM) at the menu's prompt", mebibytes(peakOf(game)));
  // A moment after the start, the game loads the audio library ahead of the first tone.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  bench::printFigure("Shared libraries loaded a second after the first prompt",
                     std::to_string(bench::sharedLibraries(game.pid()).size()) +
                         " (the audio library's among them)");
  bench::printFigure("Peak memory (VmHWM) a second after the first prompt",
                     mebibytes(peakOf(game)));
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
  for (const auto& measure :
       {measureFirstScreenAgainstArithmetic, measureFirstPrompt, measureGame}) {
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
