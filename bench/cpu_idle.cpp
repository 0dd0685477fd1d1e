// Figures for the real program in a pseudo-terminal: the CPU time it uses per second of wall
// time while it waits for the player, at a line-input prompt, in the key wait after the
// level is chosen and during a countdown.
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "support/figures.h"
#include "support/game_session.h"
#include "support/process_stats.h"

namespace {

using bench::GameSession;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kPhase{5};
// Time for what a screen change set going (drawing, a tone's end) to be over before the
// measuring starts.
constexpr support::Millis kSettle{500};
constexpr std::string_view kGoal = "< 1 % of one core";
// The level whose countdown (50 seconds) outlasts the measuring.
constexpr int kLongestLevel = 9;

struct Usage {
  double percentOfCore;
  std::optional<double> wakeUpsPerSecond;
};

// What the program used over kPhase of wall time from now.
Usage usageOverPhase(GameSession& game) {
  game.terminal().pump(kSettle);
  const auto before = bench::readCpu(game.pid());
  const auto start = Clock::now();
  // The program's output is read meanwhile, as a terminal would, so it never waits on us.
  game.terminal().pump(std::chrono::duration_cast<support::Millis>(kPhase));
  const auto after = bench::readCpu(game.pid());
  const double wallNanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  if (!before || !after) throw std::runtime_error("the program's CPU time could not be read");
  Usage usage{100.0 * static_cast<double>(bench::cpuNanosBetween(*before, *after)) / wallNanos, {}};
  if (const auto switches = bench::switchesBetween(*before, *after)) {
    usage.wakeUpsPerSecond = static_cast<double>(*switches) * 1e9 / wallNanos;
  }
  return usage;
}

void printUsage(std::string_view what, const Usage& usage) {
  char figure[96];
  const auto seconds = static_cast<long long>(kPhase.count());
  if (usage.wakeUpsPerSecond) {
    std::snprintf(figure, sizeof figure, "%.3f %% of one core, %.0f wake-ups/s (over %lld s)",
                  usage.percentOfCore, *usage.wakeUpsPerSecond, seconds);
  } else {
    std::snprintf(figure, sizeof figure, "%.3f %% of one core (over %lld s)", usage.percentOfCore,
                  seconds);
  }
  bench::printFigure(std::string("CPU per wall second ") + std::string(what), figure, kGoal);
}

}  // namespace

int main() {
  try {
    GameSession game;
    game.reachOperationPrompt();
    printUsage("at the operation prompt (line input)", usageOverPhase(game));
    game.chooseOperationAndLevel(1, kLongestLevel);
    printUsage("in the key wait after \"Premi un tasto qualsiasi...\"", usageOverPhase(game));
    game.startQuestion();
    printUsage("during a countdown, nothing typed", usageOverPhase(game));
    if (!game.secondsLeft()) throw std::runtime_error("the countdown ended while it was measured");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_cpu_idle: %s\n", failure.what());
    bench::printNotMeasured("CPU per wall second while the game waits",
                            "the run failed (see its log)", kGoal);
    return 1;
  }
  return 0;
}
