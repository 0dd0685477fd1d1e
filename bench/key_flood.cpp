// Figures for the real program in a pseudo-terminal under floods of input: how late a level-0
// time-out comes while keys pour in without end (and without them), the peak memory after a
// 10 MB paste at the menu, and how soon the game answers after a paste of random bytes.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "console/clock.h"
#include "support/figures.h"
#include "support/game_session.h"
#include "support/process_stats.h"

namespace {

using bench::GameSession;
using Clock = std::chrono::steady_clock;
using support::Millis;

constexpr std::string_view kTimeOut = "Mi dispiace,il tempo e' scaduto.";
constexpr std::string_view kLevelPrompt = "Scegli il livello";
constexpr int kTimeOuts = 3;
constexpr support::Millis kFloodTimeout{30000};

std::string randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// Microseconds since local midnight now, as the game's clock reads the time of day.
double microsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1e6 +
         static_cast<double>(now.tv_nsec) / 1e3;
}

// How late a level-0 countdown times out, in milliseconds: it began in the clock second of its
// first status line, and its status shows 0 and it times out at the clock's first tick of the
// fifth second after that one (the message follows the warning tone). Keys flood in from the
// first second to the time-out, or none. Also the megabytes typed meanwhile.
struct TimeOut {
  double lateMillis = 0;
  double megabytes = 0;
};

TimeOut timeOutLateness(bool flood) {
  GameSession game;
  game.reachOperationPrompt();
  game.chooseOperationAndLevel(1, 0);
  game.startQuestion();
  std::uint32_t dueTick =
      console::ticksAtMicrosSinceMidnight(static_cast<std::uint64_t>(microsOfDay()));
  for (int second = 0; second < 5; ++second) dueTick = console::firstTickOfNextSecond(dueTick);
  const double due = static_cast<double>(console::microsSinceMidnightOfTick(dueTick));
  const std::size_t before = game.terminal().bytesSent();
  const auto timedOut = [&] { return game.secondsLeft() == 0; };
  if (flood) {
    if (!game.terminal().flood("x", std::size_t{1} << 40, timedOut, kFloodTimeout)) {
      throw std::runtime_error("no time-out under the flood");
    }
  } else {
    game.waitUntil(timedOut, "the time-out");
  }
  const double seen = microsOfDay();
  game.waitFor(kTimeOut);
  return {(seen - due) / 1e3,
          static_cast<double>(game.terminal().bytesSent() - before) / (1024 * 1024)};
}

void measureTimeOuts() {
  for (const bool flood : {false, true}) {
    std::vector<double> late;
    double megabytes = 0;
    for (int run = 0; run < kTimeOuts; ++run) {
      const TimeOut timeOut = timeOutLateness(flood);
      late.push_back(timeOut.lateMillis);
      megabytes = std::max(megabytes, timeOut.megabytes);
    }
    char figure[160];
    std::snprintf(figure, sizeof figure, "%.1f to %.1f ms after its clock tick (%d runs%s)",
                  *std::min_element(late.begin(), late.end()),
                  *std::max_element(late.begin(), late.end()), kTimeOuts,
                  flood ? (", up to " + std::to_string(static_cast<int>(megabytes)) +
                           " MB typed during the countdown")
                              .c_str()
                        : "");
    bench::printFigure(flood ? "Level-0 time-out while keys pour in without end"
                             : "Level-0 time-out, nothing typed",
                       figure, flood ? "within 300 ms" : "");
  }
}

// Pastes at the menu: the time until the game has handled all it took in of `size` random
// bytes (Enter among them), then from Esc, 1 and Enter to the level prompt; with the peak
// memory.
void measurePaste(std::size_t size, bool withEnter, std::string_view what) {
  GameSession game;
  game.reachOperationPrompt();
  // A refused reply first: its warning has the audio library loaded, which the peak memory
  // before the paste then holds.
  game.terminal().send("x\r");
  game.waitUntil(
      [&] {
        const std::string screen = game.terminal().screenText();
        return screen.find(bench::kOperationPrompt) != screen.rfind(bench::kOperationPrompt);
      },
      "the prompt again");
  if (!game.terminal().waitUntilIdle()) throw std::runtime_error("the game is not idle");
  const long peakBefore = bench::peakResidentKib(game.pid()).value_or(0);
  std::string paste = randomBytes(size, static_cast<std::uint32_t>(size));
  if (!withEnter) std::replace(paste.begin(), paste.end(), '\r', 'x');
  const auto start = Clock::now();
  game.terminal().send(paste);
  const auto typed = Clock::now();
  if (!game.terminal().waitUntilIdle(Millis{120000})) throw std::runtime_error("still busy");
  const auto idle = Clock::now();
  const long peakAfter = bench::peakResidentKib(game.pid()).value_or(0);
  game.terminal().send(
      "\x1b"
      "1\r");
  game.waitFor(kLevelPrompt);
  const auto answered = Clock::now();
  const auto ms = [](auto from, auto to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  char figure[240];
  std::snprintf(figure, sizeof figure,
                "typed in %.0f ms, all handled %.0f ms after; the next reply answered in %.1f ms; "
                "peak memory %ld KiB (%+ld KiB)",
                ms(start, typed), ms(typed, idle), ms(idle, answered), peakAfter,
                peakAfter - peakBefore);
  bench::printFigure(what, figure, "answered within 10 s; memory flat");
}

}  // namespace

int main() {
  int status = 0;
  const auto run = [&](const char* what, const auto& measure) {
    try {
      measure();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_key_flood: %s\n", failure.what());
      bench::printNotMeasured(what, "the run failed (see its log)");
      status = 1;
    }
  };
  run("Level-0 time-out under a flood", measureTimeOuts);
  run("Paste of 4 KB at the menu",
      [] { measurePaste(4 * 1024, true, "Paste of 4 KB of random bytes at the menu"); });
  run("Paste of 64 KB at the menu",
      [] { measurePaste(64 * 1024, true, "Paste of 64 KB of random bytes at the menu"); });
  run("Paste of 10 MB at the menu",
      [] { measurePaste(10 * 1024 * 1024, true, "Paste of 10 MB of random bytes at the menu"); });
  return status;
}
