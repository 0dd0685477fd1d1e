// Figures for the real program in a pseudo-terminal: the CPU time it uses and the times it
// wakes per second of wall time while it waits for the player (at a line-input prompt, in the
// key wait after the level is chosen and during a countdown), with no sound device at all and
// with a PulseAudio and a PipeWire server started here, and the server's own CPU time over the
// same seconds. Each run sounds a warning first, so that the audio output has been opened and
// closed again before anything is measured.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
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

constexpr std::chrono::seconds kPhase{5};
// Time for what a screen change set going (drawing, a tone's end) to be over before the
// measuring starts.
constexpr support::Millis kSettle{500};
constexpr std::string_view kWaitGoal = "<= 0.05 % of one core, <= 1 wake-up/s";
constexpr std::string_view kCountdownGoal = "<= 2 wake-ups/s";
// The level whose countdown (50 seconds) outlasts the measuring.
constexpr int kLongestLevel = 9;
// The game's own threads: the game's and the tone device's output thread; any more are the
// audio library's, which runs only while the output is open.
constexpr std::size_t kGameThreads = 2;

struct Usage {
  double percentOfCore = 0;
  std::optional<double> wakeUpsPerSecond;
};

// CPU and wake-ups of a set of processes between two moments.
class Meter {
 public:
  explicit Meter(std::vector<pid_t> pids) : pids_(std::move(pids)) {
    for (const pid_t pid : pids_) before_.push_back(bench::readCpu(pid));
    start_ = Clock::now();
  }
  Usage read() const {
    const double wallNanos =
        std::chrono::duration<double, std::nano>(Clock::now() - start_).count();
    Usage usage;
    double switches = 0;
    bool switchesKnown = true;
    for (std::size_t i = 0; i < pids_.size(); ++i) {
      const auto after = bench::readCpu(pids_[i]);
      if (!before_[i] || !after) throw std::runtime_error("a process's CPU time could not be read");
      usage.percentOfCore +=
          100.0 * static_cast<double>(bench::cpuNanosBetween(*before_[i], *after)) / wallNanos;
      const auto between = bench::switchesBetween(*before_[i], *after);
      switchesKnown = switchesKnown && between.has_value();
      if (between) switches += static_cast<double>(*between);
    }
    if (switchesKnown) usage.wakeUpsPerSecond = switches * 1e9 / wallNanos;
    return usage;
  }

 private:
  std::vector<pid_t> pids_;
  std::vector<std::optional<bench::CpuReading>> before_;
  Clock::time_point start_;
};

std::string describe(const Usage& usage) {
  char text[96];
  if (usage.wakeUpsPerSecond) {
    std::snprintf(text, sizeof text, "%.3f %% of one core, %.1f wake-ups/s", usage.percentOfCore,
                  *usage.wakeUpsPerSecond);
  } else {
    std::snprintf(text, sizeof text, "%.3f %% of one core", usage.percentOfCore);
  }
  return text;
}

// One way of running: no sound device, or a server of its own.
class Setup {
 public:
  explicit Setup(std::optional<SoundServerKind> kind) {
    if (!kind) {
      char folder[] = "/tmp/numerandia-nosound-XXXXXX";
      if (::mkdtemp(folder) != nullptr) folder_ = folder;
      environment_ = {"XDG_RUNTIME_DIR=" + folder_.string(), "HOME=" + folder_.string()};
      name_ = "no sound device";
      return;
    }
    server_ = std::make_unique<support::SoundServer>(*kind);
    environment_ = server_->clientEnvironment();
    name_ = support::nameOf(*kind);
  }
  ~Setup() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  const std::string& name() const { return name_; }
  std::optional<std::string> failure() const {
    if (server_ && !server_->running()) return server_->failure();
    return std::nullopt;
  }
  support::PtyOptions terminal() const {
    return support::PtyOptions{.extraEnvironment = environment_};
  }
  std::vector<pid_t> serverPids() const { return server_ ? server_->pids() : std::vector<pid_t>{}; }

 private:
  std::string name_;
  std::filesystem::path folder_;
  std::unique_ptr<support::SoundServer> server_;
  std::vector<std::string> environment_;
};

// What the game and the server used over kPhase of wall time from now.
void measurePhase(GameSession& game, const Setup& setup, std::string_view phase,
                  std::string_view goal) {
  game.terminal().pump(kSettle);
  const Meter gameMeter({game.pid()});
  const std::vector<pid_t> serverPids = setup.serverPids();
  const Meter serverMeter(serverPids);
  // The program's output is read meanwhile, as a terminal would, so it never waits on us.
  game.terminal().pump(std::chrono::duration_cast<support::Millis>(kPhase));
  const Usage gameUsage = gameMeter.read();
  std::string figure = describe(gameUsage);
  if (!serverPids.empty()) figure += "; the server " + describe(serverMeter.read());
  bench::printFigure(setup.name() + ": " + std::string(phase), figure, goal);
}

// The server's own use with no client, over kPhase.
void measureServerIdle(const Setup& setup) {
  const std::vector<pid_t> pids = setup.serverPids();
  if (pids.empty()) return;
  const Meter meter(pids);
  std::this_thread::sleep_for(kPhase);
  bench::printFigure(setup.name() + ": the server alone, no client", describe(meter.read()));
}

void measure(std::optional<SoundServerKind> kind) {
  const Setup setup(kind);
  if (const auto failure = setup.failure()) {
    bench::printNotMeasured(setup.name() + ": CPU and wake-ups while the game waits", *failure,
                            kWaitGoal);
    return;
  }
  measureServerIdle(setup);
  GameSession game(setup.terminal());
  game.reachOperationPrompt();
  // A refused reply: its warning opens the output, which closes again once it has sounded.
  const std::string before = game.terminal().screenText();
  game.terminal().send("5\r");
  game.waitUntil(
      [&] { return game.terminal().screenText() != before && game.terminal().cursor().visible; },
      "the prompt again after a refused reply");
  game.waitUntil([&] { return bench::threadCount(game.pid()) == kGameThreads; },
                 "the audio output closed after the warning");
  measurePhase(game, setup, "at the operation prompt (line input), after a warning", kWaitGoal);
  game.chooseOperationAndLevel(1, kLongestLevel);
  measurePhase(game, setup, "in the key wait after \"Premi un tasto qualsiasi...\"", kWaitGoal);
  game.startQuestion();
  measurePhase(game, setup, "during a countdown, nothing typed", kCountdownGoal);
  if (!game.secondsLeft()) throw std::runtime_error("the countdown ended while it was measured");
}

}  // namespace

int main() {
  int status = 0;
  for (const std::optional<SoundServerKind> kind :
       {std::optional<SoundServerKind>{}, std::optional(SoundServerKind::pulseAudio),
        std::optional(SoundServerKind::pipeWire)}) {
    try {
      measure(kind);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_cpu_idle: %s\n", failure.what());
      bench::printNotMeasured("CPU per wall second while the game waits",
                              "the run failed (see its log)", kWaitGoal);
      status = 1;
    }
  }
  return status;
}
