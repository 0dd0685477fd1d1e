// The real program stopped and continued as a shell with job control does it: a stop sent from
// outside hands the terminal back while the program is stopped, and continuing it takes the
// terminal over again and paints the whole screen anew. A program continued, or started, in
// the background waits, stopped, until it is brought to the foreground.
//
// The shell is played by this test program itself, run in the pseudo-terminal with
// kJobShellFlag: it starts the game as a job of its own process group, reports the job's stops
// on the terminal as a shell does, and on SIGUSR1 brings the job to the foreground and
// continues it ("fg"), on SIGUSR2 continues it where it stands ("bg"), on SIGURG takes the
// terminal back and leaves the job running in the background. It exits as the job did, with
// 128 + the signal's number for a job that a signal ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "support/pty_harness.h"
#include "support/simulated_machine.h"

namespace {

using support::PtyHarness;

constexpr std::string_view kJobShellFlag = "--as-job-shell";
constexpr std::string_view kForeground = "foreground";
constexpr std::string_view kBackground = "background";
// What the job shell writes when its job stops, and how it reaches the terminal (whose output
// processing turns the line feed into CR LF).
constexpr char kStoppedLine[] = "[1]+  Stopped\n";
constexpr std::string_view kStoppedOutput = "[1]+  Stopped\r\n";

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>";
// How the game hands its terminal back on a stop: cancel any sequence, reset the colours,
// show the cursor.
constexpr std::string_view kHandBack = "\x18\x1b[0m\x1b[?25h";
constexpr int kRed256 = 124;     // the game's background in the 256-colour palette
constexpr int kBorder256 = 207;  // its light magenta border

// --- The job shell, in the pseudo-terminal. ---

volatile sig_atomic_t gJob = 0;

extern "C" void bringJobToForeground(int) {
  ::tcsetpgrp(STDIN_FILENO, static_cast<pid_t>(gJob));
  ::kill(-static_cast<pid_t>(gJob), SIGCONT);
}

extern "C" void continueJobInBackground(int) {
  ::kill(-static_cast<pid_t>(gJob), SIGCONT);
}

extern "C" void takeTheTerminalBack(int) {
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
}

void onSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signalNumber, &action, nullptr);
}

// Runs `program` as a job, in the foreground or not, until it ends; exits as it did.
[[noreturn]] void runAsJobShell(bool foreground, char* program) {
  // A shell takes the terminal back from a stopped job, which it may do from the background.
  ::signal(SIGTTOU, SIG_IGN);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    if (foreground) ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    char* argv[] = {program, nullptr};
    ::execv(program, argv);
    ::_exit(127);
  }
  ::setpgid(job, job);
  if (foreground) ::tcsetpgrp(STDIN_FILENO, job);
  gJob = job;
  onSignal(SIGUSR1, bringJobToForeground);
  onSignal(SIGUSR2, continueJobInBackground);
  onSignal(SIGURG, takeTheTerminalBack);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(126);
    }
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      if (::write(STDOUT_FILENO, kStoppedLine, sizeof kStoppedLine - 1) < 0) ::_exit(125);
      continue;
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}

// --- Looking at processes from the test. ---

// The fields of /proc/<pid>/stat after the command name: state, parent, ...
std::optional<std::string> statFields(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) return std::nullopt;
  return line.substr(nameEnd + 2);
}

// 'T' for a stopped process, 'S' or 'R' for one that runs; 0 for none.
char processState(pid_t pid) {
  const auto fields = statFields(pid);
  return fields ? (*fields)[0] : 0;
}

pid_t childOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const auto fields = statFields(pid);
    if (fields && std::stoi(fields->substr(2)) == parent) return pid;
  }
  return -1;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// --- The game's screen. ---

// What the game shows at the operation prompt, from the simulated machine.
const console::TextScreen& promptScreen() {
  static const console::TextScreen screen = [] {
    support::SimulatedMachine machine;
    machine.runUntilKeysRunOut();
    return machine.screen();
  }();
  return screen;
}

// The terminal shows the game's screen at the operation prompt, every row in place and in the
// game's colours, the space around it in the border colour and the cursor after the prompt.
bool showsThePromptScreen(const PtyHarness& game) {
  const console::TextScreen& screen = promptScreen();
  const int rows = game.terminal().rows();
  const int columns = game.terminal().columns();
  for (int row = 1; row <= console::TextScreen::screenRows; ++row) {
    if (game.rowText(row).substr(0, console::TextScreen::maxColumns) != screen.rowText(row)) {
      return false;
    }
    if (game.cell(row, 1).background.index != kRed256) return false;
    if (columns > console::TextScreen::maxColumns &&
        game.cell(row, columns).background.index != kBorder256) {
      return false;
    }
  }
  for (int row = console::TextScreen::screenRows + 1; row <= rows; ++row) {
    if (game.cell(row, 1).background.index != kBorder256) return false;
  }
  const support::TermCursor cursor = game.cursor();
  return cursor.visible && cursor.row == screen.cursorRow() &&
         cursor.column == screen.cursorColumn();
}

bool handedBack(const PtyHarness& game) {
  const support::TerminalState now = game.stateNow();
  return support::sameSettings(now.settings, game.stateBefore().settings) &&
         now.fileFlags == game.stateBefore().fileFlags && game.cursor().visible &&
         game.pen().isDefault();
}

// --- The tests. ---

// A window with room below the grid: what the shell writes while the game is stopped goes
// there, and the border must be painted over it again.
constexpr int kRows = 30;
constexpr int kColumns = 100;

support::PtyOptions underJobShell(std::string_view where) {
  return {.program = "/proc/self/exe",
          .arguments = {std::string(kJobShellFlag), std::string(where), NUMERANDIA_PROGRAM},
          .rows = kRows,
          .columns = kColumns};
}

class UnderAShell : public ::testing::Test {
 protected:
  // Starts the game in the foreground and waits for its operation prompt.
  void startInForeground() {
    shell_.emplace(underJobShell(kForeground));
    ASSERT_TRUE(shell_->waitUntil([&] { return showsThePromptScreen(*shell_); }))
        << shell_->screenText();
    game_ = childOf(shell_->pid());
    ASSERT_GT(game_, 0);
    running_ = shell_->stateNow().settings;
    ASSERT_FALSE(support::sameSettings(running_, shell_->stateBefore().settings));
  }

  // Waits until the shell has reported `stops` stops of the game in all.
  bool waitForStops(std::size_t stops) {
    return shell_->waitUntil([&] {
      return occurrences(shell_->received(), kStoppedOutput) == stops && processState(game_) == 'T';
    });
  }

  // "fg", then waits until the game has its terminal and its screen back.
  void bringToForeground() {
    shell_->sendSignal(SIGUSR1);
    EXPECT_TRUE(shell_->waitUntil([&] {
      return showsThePromptScreen(*shell_) &&
             support::sameSettings(shell_->stateNow().settings, running_);
    })) << support::settingsDifference(running_, shell_->stateNow().settings)
        << shell_->screenText();
    EXPECT_NE(processState(game_), 'T');
  }

  // The game goes on where it was: a reply to its prompt is taken.
  void expectTheGameGoesOn() {
    shell_->send("1\r");
    EXPECT_TRUE(shell_->waitForText("Scegli il livello")) << shell_->screenText();
  }

  std::optional<PtyHarness> shell_;
  pid_t game_ = -1;
  termios running_{};  // the settings the game runs with
};

TEST_F(UnderAShell, AStopHandsTheTerminalBackAndContinuingTakesItAndRepaints) {
  ASSERT_NO_FATAL_FAILURE(startInForeground());
  ASSERT_EQ(::kill(game_, SIGTSTP), 0);
  ASSERT_TRUE(waitForStops(1)) << shell_->screenText();
  EXPECT_TRUE(handedBack(*shell_))
      << support::settingsDifference(shell_->stateBefore().settings, shell_->stateNow().settings);
  // The shell's line went below the game's screen, which stays readable.
  EXPECT_EQ(shell_->rowText(console::TextScreen::screenRows + 1).substr(0, 13), "[1]+  Stopped");
  EXPECT_TRUE(shell_->terminal().contains(kOperationPrompt));

  ASSERT_NO_FATAL_FAILURE(bringToForeground());
  expectTheGameGoesOn();
}

TEST_F(UnderAShell, ContinuedInTheBackgroundItWaitsStoppedWithoutTouchingTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(startInForeground());
  ASSERT_EQ(::kill(game_, SIGTSTP), 0);
  ASSERT_TRUE(waitForStops(1)) << shell_->screenText();
  const std::size_t afterFirstStop = shell_->received().size();

  shell_->sendSignal(SIGUSR2);  // "bg"
  ASSERT_TRUE(waitForStops(2)) << "the game went on in the background";
  EXPECT_EQ(shell_->received().substr(afterFirstStop), kStoppedOutput)
      << "the game wrote to a terminal it did not have";
  EXPECT_TRUE(handedBack(*shell_));

  ASSERT_NO_FATAL_FAILURE(bringToForeground());
  expectTheGameGoesOn();
}

TEST_F(UnderAShell, AStopItCannotSeeIsFollowedByARepaint) {
  ASSERT_NO_FATAL_FAILURE(startInForeground());
  ASSERT_EQ(::kill(game_, SIGSTOP), 0);
  ASSERT_TRUE(waitForStops(1)) << shell_->screenText();
  ASSERT_NO_FATAL_FAILURE(bringToForeground());
  expectTheGameGoesOn();
}

TEST_F(UnderAShell, StartedInTheBackgroundItWaitsStoppedUntilBroughtToTheForeground) {
  shell_.emplace(underJobShell(kBackground));
  ASSERT_TRUE(shell_->waitUntil([&] { return (game_ = childOf(shell_->pid())) > 0; }));
  ASSERT_TRUE(waitForStops(1)) << "the game did not wait for the terminal";
  EXPECT_EQ(shell_->received(), kStoppedOutput) << "the game wrote to a terminal it did not have";
  EXPECT_TRUE(support::sameSettings(shell_->stateNow().settings, shell_->stateBefore().settings));

  shell_->sendSignal(SIGUSR1);
  EXPECT_TRUE(shell_->waitUntil([&] { return showsThePromptScreen(*shell_); }))
      << shell_->screenText();
  running_ = shell_->stateNow().settings;
  EXPECT_FALSE(support::sameSettings(running_, shell_->stateBefore().settings));
  expectTheGameGoesOn();
}

// A signal that ends the program ends it at once even while it waits stopped in the
// background, and leaves the terminal as the shell has it.
class EndedUnderAShell : public UnderAShell, public ::testing::WithParamInterface<int> {
 protected:
  // Sends the signal to the game, and then SIGCONT, as a shell's kill and timeout(1) do (a
  // stopped process takes no signal but SIGKILL until it is continued), and waits for the
  // shell to report how the game ended.
  void endTheGame() {
    ASSERT_EQ(::kill(game_, GetParam()), 0);
    ASSERT_EQ(::kill(game_, SIGCONT), 0);
    const auto status = shell_->waitForExit();
    ASSERT_TRUE(status.has_value()) << "the game did not end; " << shell_->screenText();
    EXPECT_TRUE(status->exited) << status->describe();
    EXPECT_EQ(status->code, 128 + GetParam()) << status->describe();
  }
};

TEST_P(EndedUnderAShell, StartedInTheBackgroundWhileItWaitsForTheTerminal) {
  shell_.emplace(underJobShell(kBackground));
  ASSERT_TRUE(shell_->waitUntil([&] { return (game_ = childOf(shell_->pid())) > 0; }));
  ASSERT_TRUE(waitForStops(1)) << "the game did not wait for the terminal";
  ASSERT_NO_FATAL_FAILURE(endTheGame());
  EXPECT_EQ(shell_->received(), kStoppedOutput) << "the game wrote to a terminal it did not have";
  EXPECT_TRUE(support::sameSettings(shell_->stateNow().settings, shell_->stateBefore().settings))
      << support::settingsDifference(shell_->stateBefore().settings, shell_->stateNow().settings);
}

TEST_P(EndedUnderAShell, ContinuedInTheBackgroundWhileItWaitsForTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(startInForeground());
  ASSERT_EQ(::kill(game_, SIGTSTP), 0);
  ASSERT_TRUE(waitForStops(1)) << shell_->screenText();
  shell_->sendSignal(SIGUSR2);  // "bg"
  ASSERT_TRUE(waitForStops(2)) << "the game went on in the background";
  const std::size_t stopped = shell_->received().size();
  ASSERT_NO_FATAL_FAILURE(endTheGame());
  EXPECT_EQ(shell_->received().substr(stopped), "") << "the game wrote to the shell's terminal";
  EXPECT_TRUE(handedBack(*shell_));
}

// The shell took the terminal back while the game still had it set its own way, and the game
// runs on in the background: the signal's hand-back sets it back from there.
TEST_P(EndedUnderAShell, RunningInTheBackgroundWithTheTerminalStillSetItsWay) {
  ASSERT_NO_FATAL_FAILURE(startInForeground());
  shell_->sendSignal(SIGURG);
  ASSERT_TRUE(shell_->waitUntil([&] { return shell_->foregroundGroup() != game_; }));
  ASSERT_FALSE(support::sameSettings(shell_->stateNow().settings, shell_->stateBefore().settings));
  ASSERT_NO_FATAL_FAILURE(endTheGame());
  EXPECT_TRUE(handedBack(*shell_))
      << support::settingsDifference(shell_->stateBefore().settings, shell_->stateNow().settings);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedUnderAShell, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

// Without a shell that could continue it (the game leads its own session here, as under a
// terminal window started with it), the system discards the stop, and the game takes its
// terminal again at once rather than stay handed back.
TEST(WithoutAShell, AStopHandsBackAndTheGameTakesItsTerminalAgainAtOnce) {
  PtyHarness game;  // 80 x 25: the line end after the grid scrolls it up one row
  ASSERT_TRUE(game.waitUntil([&] { return showsThePromptScreen(game); })) << game.screenText();
  const termios running = game.stateNow().settings;
  const std::size_t before = game.received().size();

  game.sendSignal(SIGTSTP);
  ASSERT_TRUE(game.waitUntil([&] {
    return game.received().find(kHandBack, before) != std::string::npos &&
           showsThePromptScreen(game);
  })) << game.screenText();
  EXPECT_TRUE(support::sameSettings(game.stateNow().settings, running));
  EXPECT_NE(processState(game.pid()), 'T');
  game.send("1\r");
  EXPECT_TRUE(game.waitForText("Scegli il livello")) << game.screenText();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == kJobShellFlag) runAsJobShell(argv[2] == kForeground, argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
