// A whole short game of the real program under valgrind's memory checker, in a pseudo-terminal
// with an audio output open (SDL's dummy one, which needs no sound card): the program ends
// normally, with no invalid access and no block of ours lost. Reports from inside the audio and
// display libraries are suppressed by tools/valgrind.supp, which names only those libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/pty_harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define NUMERANDIA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define NUMERANDIA_SANITIZED 1
#endif
#endif

namespace {

using support::Millis;
using support::PtyHarness;

// Valgrind runs the program some tens of times slower than it runs alone.
constexpr Millis kSlowTimeout{180'000};
// Set by valgrind's --error-exitcode when it found an error; the game itself never ends so.
constexpr int kValgrindFound = 99;

#ifdef NUMERANDIA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::stringstream directories(path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (directory.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path suppressionFile() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tools" /
         "valgrind.supp";
}

// A file for valgrind's report, so that it stays off the game's terminal.
class ReportFile {
 public:
  ReportFile() {
    char name[] = "/tmp/numerandia-valgrind-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
  }
  ~ReportFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string path_;
};

// The right answer to the question on the screen, from its two operands and sign; empty until
// the whole question is shown, up to its question mark.
std::string answerTo(const std::string& questionRow) {
  long long first = 0, second = 0;
  char sign = 0;
  int end = -1;
  if (std::sscanf(questionRow.c_str(), " QUANTO FA %lld %c %lld ?%n", &first, &sign, &second,
                  &end) != 3 ||
      end < 0) {
    return "";
  }
  switch (sign) {
    case '+':
      return std::to_string(first + second);
    case '-':
      return std::to_string(first - second);
    case 'x':
      return std::to_string(first * second);
    case ':':
      return second == 0 ? "" : std::to_string(first / second);
  }
  return "";
}

TEST(Valgrind, AWholeGameHasNoInvalidAccessAndNoLeak) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under valgrind";
  const auto valgrind = findOnPath("valgrind");
  if (!valgrind) GTEST_SKIP() << "valgrind is not installed";
  ASSERT_TRUE(std::filesystem::exists(suppressionFile())) << suppressionFile();

  ReportFile report;
  PtyHarness game({
      .program = valgrind->string(),
      .arguments = {"--error-exitcode=" + std::to_string(kValgrindFound), "--leak-check=full",
                    "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
                    "--track-origins=yes", "--suppressions=" + suppressionFile().string(),
                    "--log-file=" + report.path(), NUMERANDIA_PROGRAM},
      .extraEnvironment = {"SDL_AUDIODRIVER=dummy"},
  });

  ASSERT_TRUE(game.waitForText("Scrivi il numero corrispondente.>", kSlowTimeout))
      << game.screenText() << report.text();
  // A refused reply first: its warning runs the tone machinery on the audio device's thread.
  game.send("5\r");
  ASSERT_TRUE(game.waitUntil(
      [&] { return game.rowText(9).find("Scrivi il numero corrispondente.>") == 0; }, kSlowTimeout))
      << game.screenText();
  game.send("1\r");
  ASSERT_TRUE(game.waitForText("Scegli il livello", kSlowTimeout)) << game.screenText();
  game.send("9\r");
  ASSERT_TRUE(game.waitForText("Premi un tasto qualsiasi...", kSlowTimeout)) << game.screenText();
  game.send(" ");
  ASSERT_TRUE(game.waitUntil([&] { return !answerTo(game.rowText(8)).empty(); }, kSlowTimeout))
      << game.screenText();
  game.send(answerTo(game.rowText(8)) + "\r");
  ASSERT_TRUE(game.waitForText("Ancora(S/N)? ", kSlowTimeout)) << game.screenText();
  EXPECT_NE(game.rowText(15).find("Bravo!Risposta esatta!"), std::string::npos)
      << game.screenText();
  game.send("n\r");
  ASSERT_TRUE(game.waitForText("Altra operazione(S/N)? ", kSlowTimeout)) << game.screenText();
  game.send("n\r");
  ASSERT_TRUE(game.waitForText("Grazie per la partita!", kSlowTimeout)) << game.screenText();

  const auto status = game.waitForExit(kSlowTimeout);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << report.text();
  EXPECT_TRUE(status->exited) << status->describe() << "\n" << report.text();
  EXPECT_EQ(status->code, 0) << status->describe() << "\n" << report.text();
  const std::string text = report.text();
  EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
  EXPECT_EQ(text.find("definitely lost in"), std::string::npos) << text;
}

}  // namespace
