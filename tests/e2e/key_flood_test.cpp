// The real program in a pseudo-terminal under floods of input: a paste of random bytes at the
// menu leaves the game answering the next keys typed, ten megabytes leave its memory as it
// was, and a countdown ends on its time while keys keep coming.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "support/pty_harness.h"

namespace {

using support::PtyHarness;

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>";
constexpr const char* kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>";
constexpr const char* kTimeOut = "Mi dispiace,il tempo e' scaduto.";
constexpr unsigned char kBell = 0x07;

// A paste's bytes: any of the 256, the same ones in every run.
std::string randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// The program's peak resident memory (VmHWM) in KiB.
std::optional<long> peakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string field; status >> field;) {
    long kib = 0;
    if (field == "VmHWM:" && status >> kib) return kib;
  }
  return std::nullopt;
}

// The prompt is the last thing on the screen, with the cursor just after its "? ": the game
// reads a reply and nothing is typed yet.
bool waitsAtPrompt(const PtyHarness& game, std::string_view prompt) {
  const support::TermCursor cursor = game.cursor();
  const std::string row = game.rowText(cursor.row);
  const std::string asked = std::string(prompt) + "? ";
  return cursor.visible && row.rfind(asked, 0) == 0 &&
         cursor.column == static_cast<int>(asked.size()) + 1;
}

// Once the game has handled all it took in of a paste, Esc empties whatever line the paste
// left, and 1 and Enter choose the addition: the level prompt comes.
void expectTheGameAnswersOnceIdle(PtyHarness& game) {
  ASSERT_TRUE(game.waitUntilIdle()) << "the game is still busy with the paste";
  game.send(
      "\x1b"
      "1\r");
  EXPECT_TRUE(game.waitUntil([&] { return waitsAtPrompt(game, kLevelPrompt); }))
      << game.screenText();
}

// What the game wrote is its screen and nothing else: no control byte outside an escape
// sequence but the bell, the warning's stand-in where no tone can sound.
void expectNoStrayControls(const PtyHarness& game) {
  auto stray = support::strayControlBytes(game.received());
  std::erase(stray, kBell);
  EXPECT_TRUE(stray.empty()) << stray.size() << " stray control bytes, the first "
                             << int{stray.front()};
}

TEST(PasteAtTheMenu, SixtyFourKilobytesOfRandomBytesLeaveTheGameAnswering) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send(randomBytes(64 * 1024, 64));
  expectTheGameAnswersOnceIdle(game);
  expectNoStrayControls(game);
}

// Without Enter among them, the paste's keys fill one line and the rest are dropped: nothing
// but the key queue's room and the line's 255 characters is kept of ten megabytes. The peak
// memory to compare with is taken after a refused reply, whose warning has the audio library
// loaded and its output opened.
TEST(PasteAtTheMenu, TenMegabytesLeaveThePeakMemoryAsItWas) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send("x\r");
  ASSERT_TRUE(game.waitUntil([&] {
    return game.screenText().find(kOperationPrompt) != game.screenText().rfind(kOperationPrompt);
  })) << game.screenText();
  ASSERT_TRUE(game.waitUntilIdle());
  const auto before = peakResidentKib(game.pid());
  ASSERT_TRUE(before.has_value());

  std::string paste = randomBytes(10 * 1024 * 1024, 10);
  std::replace(paste.begin(), paste.end(), '\r', 'x');
  game.send(paste);
  ASSERT_TRUE(game.waitUntilIdle()) << "the game is still busy with the paste";
  const auto after = peakResidentKib(game.pid());
  ASSERT_TRUE(after.has_value());
  // Keeping the paste's keys would take 20 MB and more.
  EXPECT_LT(*after - *before, 4 * 1024)
      << "peak memory before " << *before << " KiB, after " << *after << " KiB";
  expectTheGameAnswersOnceIdle(game);
}

// Keys that never stop coming: the time-out comes while they still do, as it would without
// them.
TEST(FloodInACountdown, TheTimeOutComesWhileTheKeysKeepComing) {
  PtyHarness game;
  ASSERT_TRUE(game.waitForText(kOperationPrompt));
  game.send("1\r0\r ");
  // The countdown has begun (a busy machine may show it first at 4).
  ASSERT_TRUE(game.waitForText("SECONDI PER RISPONDERE.")) << game.screenText();
  const std::size_t before = game.bytesSent();
  // No digit, no cancel key and no Enter: keys the countdown takes and lets go.
  EXPECT_TRUE(
      game.flood("x", std::size_t{1} << 34, [&] { return game.terminal().contains(kTimeOut); }))
      << "no time-out after " << (game.bytesSent() - before) / (1024 * 1024) << " MB\n"
      << game.screenText();
  EXPECT_TRUE(game.waitForText("La risposta esatta era")) << game.screenText();
}

}  // namespace
