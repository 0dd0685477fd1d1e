/*
 * Calls handleCommandLine with chosen arguments and checks its results together: the action
 * returned, the exit status and the text on each stream. run() adds the program name, gives the
 * call two temporary files as its streams and reads them back into an Outcome. Two tests call the
 * function directly, one with an empty argument vector and one with an output stream that cannot
 * be written.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using app::CommandLineAction;
using app::handleCommandLine;

// Put in status before a call; the tests where the game is to be played expect to find it still
// there.
constexpr int kUntouched = -1;

// A stream that can be read back after the call wrote to it.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  // A copy would close the same stream a second time in its destructor.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::FILE* stream() const { return file_; }
  std::string text() const {
    // A stream used for both writing and reading needs a flush or a repositioning between the two;
    // rewind also makes the text start at the first byte written.
    std::fflush(file_);
    std::rewind(file_);
    std::string all;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      all.append(buffer, n);
    return all;
  }

 private:
  std::FILE* file_;
};

struct Outcome {
  CommandLineAction action;
  int status;
  std::string out;
  std::string err;
};

// Takes the vector by value, so adding the program name leaves the caller's list as it was. No
// null pointer follows the last argument: the call has to go by the count.
Outcome run(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "numerandia");
  Capture out;
  Capture err;
  int status = kUntouched;
  const CommandLineAction action =
      handleCommandLine(static_cast<int>(arguments.size()), arguments.data(), "1.2.3", out.stream(),
                        err.stream(), status);
  // The texts are copied into strings here, before out and err close and their temporary files go.
  return {action, status, out.text(), err.text()};
}

TEST(CommandLine, NoArgumentPlaysAndWritesNothing) {
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.action, CommandLineAction::play);
  EXPECT_EQ(outcome.status, kUntouched);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// With a count of 0 there is not even a program name, and the null pointer must not be read.
TEST(CommandLine, EmptyArgumentVectorPlays) {
  int status = kUntouched;
  EXPECT_EQ(handleCommandLine(0, nullptr, "1.2.3", stdout, stderr, status),
            CommandLineAction::play);
  EXPECT_EQ(status, kUntouched);
}

TEST(CommandLine, WindowAlonePlaysInAWindowAndWritesNothing) {
  const Outcome outcome = run({"--window"});
  EXPECT_EQ(outcome.action, CommandLineAction::playInWindow);
  EXPECT_EQ(outcome.status, kUntouched);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST(CommandLine, FullscreenAloneOrWithWindowPlaysFullScreenAndWritesNothing) {
  for (const std::vector<const char*>& arguments : {std::vector<const char*>{"--fullscreen"},
                                                    {"--window", "--fullscreen"},
                                                    {"--fullscreen", "--window"}}) {
    SCOPED_TRACE(std::to_string(arguments.size()) + " arguments, first " + arguments[0]);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.action, CommandLineAction::playFullscreen);
    EXPECT_EQ(outcome.status, kUntouched);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(CommandLine, HelpGoesToStandardOutput) {
  const Outcome outcome = run({"--help"});
  EXPECT_EQ(outcome.action, CommandLineAction::exitNow);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // rfind from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(outcome.out.rfind("Uso: numerandia [OPZIONE]...\nUsage: numerandia [OPTION]...\n", 0),
            0u);
  for (const char* named : {"--version", "--window", "--fullscreen", "F11", "Alt+Invio"}) {
    EXPECT_NE(outcome.out.find(named), std::string::npos) << named;
  }
  // Every line fits an 80-column terminal.
  std::size_t lineStart = 0;
  for (std::size_t end; (end = outcome.out.find('\n', lineStart)) != std::string::npos;
       lineStart = end + 1) {
    EXPECT_LE(end - lineStart, 80u) << outcome.out.substr(lineStart, end - lineStart);
  }
  // With a newline at the very end, the loop above has measured the last line too.
  EXPECT_TRUE(outcome.out.ends_with('\n'));
}

TEST(CommandLine, VersionNamesProgramAndVersionFirst) {
  const Outcome outcome = run({"--version"});
  EXPECT_EQ(outcome.action, CommandLineAction::exitNow);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.rfind("numerandia 1.2.3\n", 0), 0u);
  EXPECT_NE(outcome.out.find("NO WARRANTY"), std::string::npos);
}

TEST(CommandLine, EveryOtherArgumentIsRefusedOnOneLine) {
  struct Case {
    std::vector<const char*> arguments;
    std::string named;  // the argument the refusal quotes
  };
  // The refusal names the first argument that cannot follow those before it. --window and
  // --fullscreen may each appear once; --help and --version stand alone, so --help after
  // --fullscreen is refused, and so is --window after --help. In the last case the newline and the
  // escape byte come back spelled out as \x0a and \x1b, which keeps the message on one line.
  const std::vector<Case> cases = {
      {{"x"}, "x"},
      {{"-"}, "-"},
      {{"--"}, "--"},
      {{"-h"}, "-h"},
      {{"--hel"}, "--hel"},
      {{"--HELP"}, "--HELP"},
      {{"--help=1"}, "--help=1"},
      {{"--versione"}, "--versione"},
      {{"--windows"}, "--windows"},
      {{"--window", "x"}, "x"},
      {{"--window", "--window"}, "--window"},
      {{"--fullscreen", "--fullscreen"}, "--fullscreen"},
      {{"--window", "--fullscreen", "--window"}, "--window"},
      {{"--fullscreen", "x"}, "x"},
      {{"--full-screen"}, "--full-screen"},
      {{"--fullscreen", "--help"}, "--help"},
      {{"--help", "--fullscreen"}, "--fullscreen"},
      {{"--help", "--window"}, "--window"},
      {{""}, ""},
      {{"x", "--help"}, "x"},
      {{"--help", "x"}, "x"},
      {{"--version", "--help"}, "--help"},
      {{"--help", "--help"}, "--help"},
      {{"--", "--help"}, "--"},
      {{"a\nb\x1b[2J"}, "a\\x0ab\\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.action, CommandLineAction::exitNow);
    EXPECT_EQ(outcome.status, app::kBadArgumentStatus);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "numerandia: argomento non valido: '" + c.named + "' (prova --help)\n");
  }
}

// /dev/full opens normally but fails writes for lack of space. Since stdio buffers output, the
// failure may show only at a flush, not in the print calls themselves.
TEST(CommandLine, FailedAnswerIsReportedAndNotSuccess) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "/dev/full is not available";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const char* arguments[] = {"numerandia", option};
    Capture err;
    int status = kUntouched;
    EXPECT_EQ(handleCommandLine(2, arguments, "1.2.3", full, err.stream(), status),
              CommandLineAction::exitNow);
    EXPECT_EQ(status, app::kWriteErrorStatus);
    EXPECT_EQ(err.text(), "numerandia: errore di scrittura / write error\n");
    // The error flag stays on a stream until cleared; left set, it would carry the first option's
    // failure into the second's turn.
    std::clearerr(full);
  }
  std::fclose(full);
}

}  // namespace
