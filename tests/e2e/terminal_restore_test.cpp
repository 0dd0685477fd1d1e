// The real program in a pseudo-terminal: however it ends, the terminal is handed back as it
// was found (settings, file flags, cursor, colours); without a terminal it refuses at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using support::ExitStatus;
using support::PtyHarness;

// The operation prompt: the game is up and reading a line.
constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>";
// The status line of a countdown.
constexpr const char* kCountdown = "SECONDI PER RISPONDERE.";

void expectHandedBack(const PtyHarness& game) {
  const support::TerminalState now = game.stateNow();
  EXPECT_TRUE(support::sameSettings(game.stateBefore().settings, now.settings))
      << support::settingsDifference(game.stateBefore().settings, now.settings);
  EXPECT_EQ(now.fileFlags, game.stateBefore().fileFlags);
  EXPECT_EQ(now.fileFlags & O_NONBLOCK, 0);
  EXPECT_TRUE(game.cursor().visible);
  EXPECT_TRUE(game.pen().isDefault()) << "colours reset";
}

struct SignalPath {
  const char* name;
  int signal;
};

class KilledBy : public ::testing::TestWithParam<SignalPath> {};

TEST_P(KilledBy, HandsTheTerminalBackAndDiesOfTheSignal) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt)) << game.screenText();
  // The game's own terminal modes are in force while it runs.
  EXPECT_FALSE(support::sameSettings(game.stateBefore().settings, game.stateNow().settings));

  game.sendSignal(GetParam().signal);
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(status->signaled) << status->describe();
  EXPECT_EQ(status->signal, GetParam().signal) << status->describe();
  expectHandedBack(game);
  // The game's screen is not drawn over after the signal.
  EXPECT_TRUE(game.screenText().find(kOperationPrompt) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledBy,
                         ::testing::Values(SignalPath{"Term", SIGTERM}, SignalPath{"Hup", SIGHUP},
                                           SignalPath{"Int", SIGINT}, SignalPath{"Quit", SIGQUIT},
                                           SignalPath{"Segv", SIGSEGV},
                                           SignalPath{"Abrt", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every other signal whose default action ends a process, and the termination signals again,
// sent while a countdown runs: the shell reports each as 128 + its number.
class KilledMidCountdownBy : public ::testing::TestWithParam<SignalPath> {};

TEST_P(KilledMidCountdownBy, HandsTheTerminalBackAndDiesOfTheSignal) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt)) << game.screenText();
  game.send("1\r9\r ");
  ASSERT_TRUE(game.waitForText(kCountdown)) << game.screenText();

  game.sendSignal(GetParam().signal);
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(status->signaled) << status->describe();
  EXPECT_EQ(status->signal, GetParam().signal) << status->describe();
  expectHandedBack(game);
  EXPECT_TRUE(game.terminal().contains(kCountdown)) << "the screen is not drawn over";
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledMidCountdownBy,
                         ::testing::Values(SignalPath{"Usr1", SIGUSR1}, SignalPath{"Usr2", SIGUSR2},
                                           SignalPath{"Alrm", SIGALRM}, SignalPath{"Pipe", SIGPIPE},
                                           SignalPath{"Vtalrm", SIGVTALRM},
                                           SignalPath{"Prof", SIGPROF}, SignalPath{"Xcpu", SIGXCPU},
                                           SignalPath{"Xfsz", SIGXFSZ}, SignalPath{"Poll", SIGPOLL},
                                           SignalPath{"Pwr", SIGPWR}, SignalPath{"Rtmin", SIGRTMIN},
                                           SignalPath{"Rtmax", SIGRTMAX},
                                           SignalPath{"Term", SIGTERM}, SignalPath{"Hup", SIGHUP},
                                           SignalPath{"Int", SIGINT}, SignalPath{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeysThatSignalElsewhere, AreKeysHere) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  // Ctrl-C, Ctrl-\ and Ctrl-Z would stop a program in cooked mode; Ctrl-S would freeze output.
  game.send("\x03\x1c\x1a\x13");
  ASSERT_TRUE(game.waitForText("♥∟→‼")) << game.screenText();
  // The game goes on reading after them, its output flowing: a digit typed next shows too.
  game.send("7");
  ASSERT_TRUE(game.waitForText("♥∟→‼7")) << game.screenText();
  EXPECT_FALSE(game.waitForExit(support::Millis{0}).has_value()) << "still running";
}

TEST(HangUp, EndsTheProgramInsteadOfSpinning) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.closeMaster();
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program went on after its terminal hung up";
  EXPECT_TRUE(status->signaled) << status->describe();
  EXPECT_EQ(status->signal, SIGHUP);
}

TEST(HangUp, WithTheHangUpSignalIgnoredTheProgramStillEnds) {
  PtyHarness game({.ignoredSignals = {SIGHUP}});
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.closeMaster();
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program went on after its terminal hung up";
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_NE(status->code, 0) << "a run cut short is not a success";
}

// --- Without a terminal ---

void expectOneLineRefusal(const support::DetachedRun& run) {
  EXPECT_TRUE(run.status.exited) << run.status.describe();
  EXPECT_NE(run.status.code, 0);
  EXPECT_EQ(run.standardOutput, "");
  ASSERT_FALSE(run.standardError.empty());
  EXPECT_EQ(run.standardError.back(), '\n');
  EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1)
      << "one line: " << run.standardError;
  for (const auto& [before, after] : run.terminalSettings) {
    EXPECT_TRUE(support::sameSettings(before, after)) << support::settingsDifference(before, after);
  }
}

TEST(NoTerminal, RefusesWithOneLineWhenNeitherStreamIsATerminal) {
  expectOneLineRefusal(support::runDetached({}));
}

TEST(NoTerminal, RefusesAndLeavesATerminalInputAlone) {
  const auto run = support::runDetached({.inputIsTerminal = true});
  expectOneLineRefusal(run);
  EXPECT_EQ(run.terminalSettings.size(), 1u);
}

TEST(NoTerminal, RefusesAndWritesNothingToATerminalOutput) {
  const auto run = support::runDetached({.outputIsTerminal = true});
  expectOneLineRefusal(run);
  EXPECT_EQ(run.terminalSettings.size(), 1u);
}

// --- A terminal that cannot move its cursor ---

struct TerminalType {
  const char* name;
  support::PtyOptions options;
  const char* says;  // what the refusal says of TERM
};

class CannotShowTheGame : public ::testing::TestWithParam<TerminalType> {};

TEST_P(CannotShowTheGame, RefusesWithOneLineAndWritesNothingElse) {
  PtyHarness game(GetParam().options);
  const auto status = game.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(status->exited) << status->describe();
  EXPECT_EQ(status->code, 1);
  // Standard error is the terminal here: the one line, and not a byte more.
  EXPECT_EQ(game.received(),
            std::string("Numerandia va avviato in un terminale che sappia spostare il cursore: ") +
                GetParam().says + "\r\n");
  EXPECT_TRUE(support::sameSettings(game.stateBefore().settings, game.stateNow().settings));
}

INSTANTIATE_TEST_SUITE_P(
    Types, CannotShowTheGame,
    ::testing::Values(TerminalType{"Dumb", {.term = "dumb"}, "TERM=dumb non lo sa fare."},
                      TerminalType{"Unset", {.term = ""}, "TERM non è impostata."},
                      TerminalType{"Empty",
                                   {.term = "", .extraEnvironment = {"TERM="}},
                                   "TERM non è impostata."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
