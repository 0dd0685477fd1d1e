// The real program in a pseudo-terminal with a real sound server of the test's own, as on a
// desktop: the warnings reach the server's sink exact to the sample, nothing of the sound wakes
// the game at a prompt, and whatever the server does (absent, killed, stopped, started again)
// the foreground wait of a warning keeps its 245 ticks (0.4205 s) from the Enter, the game goes
// on and ends normally, and the terminal is handed back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty_harness.h"
#include "support/sample_runs.h"
#include "support/sound_server.h"
#include "support/temporary_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using support::PtyHarness;
using support::SampleRun;
using support::SoundServer;
using support::SoundServerKind;

constexpr std::string_view kOperationPrompt = "Scrivi il numero corrispondente.>? ";
constexpr std::string_view kAgainPrompt = "Ancora(S/N)? ";
// The prompt's first word, as it goes to the terminal.
constexpr std::string_view kPromptStart = "Scrivi";
// The foreground wait of a warning: 245 ticks of 2048 / 1,193,182 s.
constexpr double kWarningWaitMillis = 245 * 2048 * 1000.0 / 1193182;
// How far the wait the harness sees may be from it. The game answers and shows the prompt
// again a few times slower in the sanitizer build, and on a busy machine the harness may see
// either of them late by that much more: the margin there is wider. A fault of the kind this
// guards against is off by 20 ms or more (an output that runs 5 % fast) up to 200 ms.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kWaitToleranceMillis = 30;
#else
constexpr double kWaitToleranceMillis = 10;
#endif
// What sounds on after the wait: 10 ticks of tone and 36 of silence.
constexpr double kLastTicksMillis = 46 * 2048 * 1000.0 / 1193182;
// A warning tone: 255 ticks, and 36 silent ones after it.
constexpr std::uint64_t kToneTicks = 255;
constexpr std::uint64_t kToneAndGapTicks = 291;
// The game's own threads: the game's, and the tone device's output thread. Any more belong to
// the audio library, which runs only while the output is open.
constexpr std::size_t kGameThreads = 2;

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Per thread of a process: the times it gave up the processor, willingly or not.
std::map<std::string, std::uint64_t> switchesByThread(pid_t pid) {
  std::map<std::string, std::uint64_t> switches;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::uint64_t total = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::stoull(line.substr(line.find(':') + 1));
      }
    }
    switches[task.path().filename().string()] = total;
  }
  return switches;
}

// The stretches of sound heard, for a failure's message: where each starts and how long it is,
// in samples.
std::string describeRuns(const std::vector<SampleRun>& runs) {
  std::string text = "heard:";
  for (const SampleRun& run : runs) {
    text += " " + std::to_string(run.length()) + " at " + std::to_string(run.start);
  }
  return text;
}

class SoundServerGame : public ::testing::Test {
 protected:
  // Starts the game with `environment` added (the server's, or a bare runtime folder).
  void startGame(std::vector<std::string> environment) {
    game_ = std::make_unique<PtyHarness>(support::PtyOptions{.extraEnvironment = environment});
    ASSERT_TRUE(game_->waitUntil([&] {
      return game_->terminal().contains(kOperationPrompt) && game_->cursor().visible;
    })) << game_->screenText();
  }

  // Types a refused reply at the operation prompt: the warning sounds, and the prompt comes
  // again once its foreground wait is over. Returns the wait in ms, from the game's answer to
  // the Enter (the line it ends) to the prompt's first bytes, both as read back: from the
  // Enter itself the figure would hold the game's handling of the keys and of the prompt too,
  // which a sanitizer build on a busy machine stretches by milliseconds.
  double refuseOperation() {
    const std::size_t prompts = occurrences(game_->received(), kPromptStart);
    game_->send("5");
    EXPECT_TRUE(game_->waitForText(std::string(kOperationPrompt) + "5"));
    const std::size_t echoed = game_->received().size();
    const Clock::time_point enter = Clock::now();
    game_->send("\r");
    EXPECT_TRUE(game_->waitUntil([&] { return game_->received().size() > echoed; }));
    const Clock::time_point answered = Clock::now();
    if (const std::function<void()> action = std::exchange(afterEnter_, nullptr)) action();
    const bool again =
        game_->waitUntil([&] { return occurrences(game_->received(), kPromptStart) > prompts; });
    const Clock::time_point prompt = Clock::now();
    EXPECT_TRUE(again) << "the prompt did not come again\n" << game_->screenText();
    EXPECT_TRUE(game_->waitUntil([&] { return game_->cursor().visible; }));
    // A warning that follows the last one within its last 46 ticks (10 of tone, 36 of silence
    // after the wait) starts after them.
    const double stillSounding =
        lastPrompt_ ? kLastTicksMillis - millisBetween(*lastPrompt_, enter) : 0;
    lastPrompt_ = prompt;
    return millisBetween(answered, prompt) - std::max(stillSounding, 0.0);
  }
  static double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }

  // The warnings end quietly: the game has only its own threads left.
  bool waitForOutputClosed() {
    const std::string tasks = "/proc/" + std::to_string(game_->pid()) + "/task";
    return game_->waitUntil([&] {
      std::size_t threads = 0;
      std::error_code error;
      for (auto it = std::filesystem::directory_iterator(tasks, error);
           it != std::filesystem::directory_iterator(); ++it) {
        ++threads;
      }
      return threads == kGameThreads;
    });
  }

  // Plays on to the end: an operation and level, a wrong answer, no more questions. The game
  // ends normally and hands the terminal back as it found it.
  void finishGame() {
    game_->send("1\r9\r ");
    ASSERT_TRUE(game_->waitForText("SECONDI PER RISPONDERE.")) << game_->screenText();
    game_->send("0\r");
    ASSERT_TRUE(game_->waitForText(kAgainPrompt)) << game_->screenText();
    game_->send("n\rn\r");
    const auto status = game_->waitForExit();
    ASSERT_TRUE(status.has_value()) << "the game did not end\n" << game_->screenText();
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
    const support::TerminalState now = game_->stateNow();
    EXPECT_TRUE(support::sameSettings(game_->stateBefore().settings, now.settings))
        << support::settingsDifference(game_->stateBefore().settings, now.settings);
    EXPECT_EQ(now.fileFlags, game_->stateBefore().fileFlags);
    EXPECT_TRUE(game_->cursor().visible);
  }

  bool bellRung() const { return game_->received().find('\x07') != std::string::npos; }

  std::unique_ptr<PtyHarness> game_;
  std::function<void()> afterEnter_;
  std::optional<Clock::time_point> lastPrompt_;
};

// With no sound server at all the warning rings the terminal's bell and keeps its time.
TEST_F(SoundServerGame, NoServerAtStart) {
  const support::TemporaryFolder folder("numerandia-nosound");
  ASSERT_TRUE(folder.made());
  startGame({"XDG_RUNTIME_DIR=" + folder.path(), "HOME=" + folder.path()});
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  EXPECT_TRUE(bellRung());
  // Typed at once, the next one follows the first's silence, on the steady clock alone.
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  finishGame();
}

class WithServer : public SoundServerGame, public ::testing::WithParamInterface<SoundServerKind> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<SoundServer>(GetParam());
    if (!server_->running()) GTEST_SKIP() << server_->failure();
    listen();
    startGame(server_->clientEnvironment());
  }
  // A recorder connected and receiving before anything is played: a null sink nobody listens
  // to works in long blocks.
  void listen() {
    recorder_.reset();
    recorder_ = std::make_unique<support::SinkRecorder>(*server_);
    ASSERT_TRUE(recorder_->waitUntilReceiving()) << "the recorder hears nothing";
  }
  // The tones the sink played from sample `from` on, once `count` of them are over.
  std::vector<SampleRun> tonesHeard(std::size_t count, std::size_t from) {
    return recorder_->waitForTones(count, from, 20s);
  }

  // Does `action` once the next warning's first samples reach the sink.
  void atTheToneHeard(const std::function<void()>& action) {
    const std::size_t from = recorder_->sampleCount();
    afterEnter_ = [this, from, action] {
      ASSERT_TRUE(recorder_->waitForSound(from, 10s)) << "the warning was not heard";
      action();
    };
  }

  std::unique_ptr<SoundServer> server_;
  std::unique_ptr<support::SinkRecorder> recorder_;
};

// Three refused replies typed ahead, then a time-out at level 0: the first warning an octave
// above the others, each 255 ticks on the tick grid of the samples, the first three 36 ticks
// apart.
TEST_P(WithServer, TheFourWarningsReachTheSinkExactToTheSample) {
  const std::size_t from = recorder_->sampleCount();
  game_->send("5\r5\r1\r15\r0\r ");
  ASSERT_TRUE(game_->waitForText(kAgainPrompt, 30s)) << game_->screenText();
  const std::vector<SampleRun> tones = tonesHeard(4, from);
  ASSERT_EQ(tones.size(), 4u) << describeRuns(tones);
  const std::size_t start = tones[0].start;
  EXPECT_TRUE(support::tickMatching({{kToneTicks, tones[0].length()},
                                     {kToneAndGapTicks, tones[1].start - start},
                                     {kToneAndGapTicks + kToneTicks, tones[1].end - start},
                                     {2 * kToneAndGapTicks, tones[2].start - start},
                                     {2 * kToneAndGapTicks + kToneTicks, tones[2].end - start}}))
      << "tones of " << tones[0].length() << ", " << tones[1].length() << ", " << tones[2].length()
      << " samples, gaps of " << tones[1].start - tones[0].end << ", "
      << tones[2].start - tones[1].end;
  EXPECT_TRUE(support::tickMatching({{kToneTicks, tones[3].length()}})) << tones[3].length();
  const std::vector<std::int16_t> samples = recorder_->samples();
  const double divisors[] = {9039, 18078, 18078, 18078};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(support::squareWaveOf(samples, tones[i]).meanPeriod(),
                divisors[i] * 48000 / 1193182, 0.05)
        << "warning " << i + 1;
  }
  EXPECT_FALSE(bellRung());
  game_->send("n\rn\r");
  const auto status = game_->waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << status->describe();
}

// Once a warning has ended the output is closed: at a prompt none of the game's threads wakes,
// while the server plays on (a second of the sink's own clock).
TEST_P(WithServer, AtAPromptNothingOfTheSoundWakesTheGame) {
  refuseOperation();
  ASSERT_TRUE(waitForOutputClosed()) << "the audio library's threads stay";
  const auto before = switchesByThread(game_->pid());
  ASSERT_TRUE(recorder_->waitForSamples(48000, 20s));
  EXPECT_EQ(switchesByThread(game_->pid()), before);
  finishGame();
}

TEST_P(WithServer, ServerKilledAtAPrompt) {
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  ASSERT_TRUE(waitForOutputClosed());
  server_->kill();
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  EXPECT_TRUE(bellRung());
  finishGame();
}

TEST_P(WithServer, ServerKilledDuringATone) {
  atTheToneHeard([&] { server_->kill(); });
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  // The rest of the lost tone and the next warning keep their time unheard.
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  EXPECT_TRUE(bellRung());
  finishGame();
}

// Stopped for three seconds from the first samples of a tone: the wait ends on time, and once
// the server goes on again the next warning sounds through it.
TEST_P(WithServer, ServerStoppedDuringAToneAndResumed) {
  Clock::time_point stoppedAt;
  atTheToneHeard([&] {
    server_->pause();
    stoppedAt = Clock::now();
  });
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  std::this_thread::sleep_until(stoppedAt + 3s);
  server_->resume();
  ASSERT_TRUE(waitForOutputClosed());
  // Gone on again, the server first works off what it held back: the warning comes once its
  // sink plays on its own clock again.
  ASSERT_TRUE(
      recorder_->waitUntilPlayedPast(Clock::now() + 200ms, std::chrono::milliseconds(5000)));
  const std::size_t from = recorder_->sampleCount();
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  const std::vector<SampleRun> tones = tonesHeard(1, from);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_TRUE(support::tickMatching({{kToneTicks, tones[0].length()}})) << tones[0].length();
  finishGame();
}

TEST_P(WithServer, ServerKilledAndStartedAgain) {
  server_->kill();
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  EXPECT_TRUE(bellRung());
  ASSERT_TRUE(server_->start()) << server_->failure();
  listen();
  // The output is tried again once the machinery has come to rest, which it does at most 110
  // ms after the last warning's 46 ticks (79 ms) that sound on after its prompt: a server that
  // came back sooner waits for the next rest. The sink's clock tells when that has passed.
  const Clock::time_point rested = *lastPrompt_ + std::chrono::milliseconds(250);
  ASSERT_TRUE(recorder_->waitUntilPlayedPast(rested, 10s));
  const std::size_t from = recorder_->sampleCount();
  EXPECT_NEAR(refuseOperation(), kWarningWaitMillis, kWaitToleranceMillis);
  const std::vector<SampleRun> tones = tonesHeard(1, from);
  ASSERT_EQ(tones.size(), 1u) << "the warning did not sound through the server started again";
  EXPECT_TRUE(support::tickMatching({{kToneTicks, tones[0].length()}})) << tones[0].length();
  finishGame();
}

INSTANTIATE_TEST_SUITE_P(Servers, WithServer,
                         ::testing::Values(SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                         [](const auto& info) { return support::nameOf(info.param); });

}  // namespace
