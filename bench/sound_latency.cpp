// Figures for the real program in a pseudo-terminal with a PulseAudio and a PipeWire server
// started here: the time from the Enter of a refused reply to the warning's first sample played
// by the server's sink (dated by when the sink's monitor delivered it), and the foreground wait
// from the Enter to the prompt shown again. The first warning of a run comes a second after the
// menu, as a player's would, by when the game has loaded the audio library; each warning
// opens the output afresh, since it closes at every rest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/figures.h"
#include "support/game_session.h"
#include "support/process_stats.h"
#include "support/sound_server.h"

namespace {

using bench::GameSession;
using Clock = std::chrono::steady_clock;
using support::SoundServerKind;

constexpr int kRuns = 5;
constexpr int kWarningsPerRun = 4;
constexpr std::string_view kLatencyGoal = "<= 30 ms";
constexpr std::string_view kWaitGoal = "0.4205 s (245 ticks)";
constexpr auto kHearTimeout = std::chrono::seconds(10);
// The least a player takes to read the menu and type a reply.
constexpr auto kReadingTheMenu = std::chrono::seconds(1);
// The game's own threads; any more are the audio library's, alive while the output is open.
constexpr std::size_t kGameThreads = 2;

double millisBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Samples {
  std::vector<double> firstWarning;  // ms from the Enter to the first sample
  std::vector<double> laterWarnings;
  std::vector<double> waits;  // ms from the Enter to the prompt again
};

// One warning: the Enter of a refused reply, its first sample at the sink, the prompt again,
// and the output closed once it has sounded.
void oneWarning(GameSession& game, support::SinkRecorder& recorder, std::vector<double>& latency,
                std::vector<double>& waits) {
  const std::size_t from = recorder.sampleCount();
  const std::string before = game.terminal().screenText();
  game.terminal().send("5");
  const Clock::time_point enter = Clock::now();
  game.terminal().send("\r");
  const auto heard = recorder.waitForSound(from, kHearTimeout);
  if (!heard) throw std::runtime_error("the warning was not heard");
  latency.push_back(millisBetween(enter, recorder.timeOfSample(*heard)));
  game.waitUntil(
      [&] { return game.terminal().screenText() != before && game.terminal().cursor().visible; },
      "the prompt again after a refused reply");
  waits.push_back(millisBetween(enter, Clock::now()));
  game.waitUntil([&] { return bench::threadCount(game.pid()) == kGameThreads; },
                 "the audio output closed after the warning");
}

void measure(SoundServerKind kind) {
  const std::string name = support::nameOf(kind);
  support::SoundServer server(kind);
  if (!server.running()) {
    bench::printNotMeasured(name + ": key to first sample at the sink", server.failure(),
                            kLatencyGoal);
    return;
  }
  support::SinkRecorder recorder(server);
  if (!recorder.waitUntilReceiving()) {
    bench::printNotMeasured(name + ": key to first sample at the sink",
                            "the recorder heard nothing", kLatencyGoal);
    return;
  }
  Samples samples;
  for (int run = 0; run < kRuns; ++run) {
    GameSession game(support::PtyOptions{.extraEnvironment = server.clientEnvironment()});
    game.reachOperationPrompt();
    std::this_thread::sleep_for(kReadingTheMenu);
    for (int warning = 0; warning < kWarningsPerRun; ++warning) {
      oneWarning(game, recorder, warning == 0 ? samples.firstWarning : samples.laterWarnings,
                 samples.waits);
    }
  }
  const auto describe = [](const std::vector<double>& millis) {
    const bench::Spread spread = bench::spreadOf(millis);
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f ms, max %.1f ms (%zu warnings)", spread.median,
                  spread.max, spread.count);
    return std::string(text);
  };
  bench::printFigure(
      name + ": key to first sample at the sink, first warning of a run (1 s after the menu)",
      describe(samples.firstWarning), kLatencyGoal);
  bench::printFigure(name + ": key to first sample at the sink, later warnings",
                     describe(samples.laterWarnings), kLatencyGoal);
  const bench::Spread waits = bench::spreadOf(samples.waits);
  char figure[96];
  std::snprintf(figure, sizeof figure, "%.1f to %.1f ms, median %.1f ms (%zu warnings)",
                *std::min_element(samples.waits.begin(), samples.waits.end()), waits.max,
                waits.median, waits.count);
  bench::printFigure(name + ": foreground wait from the Enter to the prompt again", figure,
                     kWaitGoal);
}

}  // namespace

int main() {
  int status = 0;
  for (const auto kind : {SoundServerKind::pulseAudio, SoundServerKind::pipeWire}) {
    try {
      measure(kind);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_sound_latency: %s\n", failure.what());
      bench::printNotMeasured(support::nameOf(kind) + ": key to first sample at the sink",
                              "the run failed (see its log)", kLatencyGoal);
      status = 1;
    }
  }
  return status;
}
