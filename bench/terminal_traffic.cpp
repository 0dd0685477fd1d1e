// Figures for the real program in a pseudo-terminal: the bytes it sends per countdown second
// while nothing is typed, and the time from a key reaching the terminal to its echo, during
// a countdown and at a line-input prompt.
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "support/figures.h"
#include "support/game_session.h"

namespace {

using bench::GameSession;
using Clock = std::chrono::steady_clock;
using support::Millis;

constexpr int kIdleSeconds = 10;
constexpr int kEchoedKeys = 200;
// The answer field runs from column 30 to 80; a cancel well before its end keeps every
// digit on the row.
constexpr int kDigitsBeforeCancel = 40;
// The longest a key may take to come back before the run counts as failed.
constexpr Millis kEchoTimeout{5000};
// The level whose countdown (50 seconds) outlasts all the measuring done in it.
constexpr int kLongestLevel = 9;

// Keys come at irregular moments, so that they meet the game in every phase of its second:
// printing, polling or waiting for the clock.
class KeyPacing {
 public:
  Millis next() { return Millis(pause_(random_)); }

 private:
  std::minstd_rand random_{20240};
  std::uniform_int_distribution<int> pause_{2, 30};
};

// Microseconds from writing `key` to the terminal until `echoed` holds.
double echoTime(GameSession& game, std::string_view key, const std::function<bool()>& echoed) {
  const auto start = Clock::now();
  game.terminal().send(key);
  if (!game.terminal().waitUntil(echoed, kEchoTimeout)) {
    throw std::runtime_error("a typed key did not come back within 5 s");
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool cellShows(GameSession& game, int row, int column, std::string_view glyph) {
  return game.terminal().cell(row, column).glyph == glyph;
}

// Digits typed at the operation prompt, each erased again with Backspace.
bench::Spread lineInputEcho(GameSession& game) {
  const int row = game.terminal().cursor().row;
  const int column = game.terminal().cursor().column;
  KeyPacing pacing;
  std::vector<double> micros;
  for (int i = 0; i < kEchoedKeys; ++i) {
    const std::string digit(1, static_cast<char>('1' + i % 9));
    micros.push_back(echoTime(game, digit, [&] { return cellShows(game, row, column, digit); }));
    game.terminal().send("\x7f");  // Backspace, as most terminals send it
    game.waitUntil([&] { return !cellShows(game, row, column, digit); }, "the erased digit");
    game.terminal().pump(pacing.next());
  }
  return bench::spreadOf(micros);
}

// Digits typed into the answer field under the countdown, cleared with "c" now and then.
bench::Spread countdownEcho(GameSession& game) {
  KeyPacing pacing;
  std::vector<double> micros;
  int column = bench::kFirstAnswerColumn;
  for (int i = 0; i < kEchoedKeys; ++i) {
    if (column == bench::kFirstAnswerColumn + kDigitsBeforeCancel) {
      const std::string first =
          game.terminal().cell(bench::kQuestionRow, bench::kFirstAnswerColumn).glyph;
      game.terminal().send("c");
      game.waitUntil(
          [&] { return !cellShows(game, bench::kQuestionRow, bench::kFirstAnswerColumn, first); },
          "the cleared answer");
      column = bench::kFirstAnswerColumn;
    }
    const std::string digit(1, static_cast<char>('1' + i % 9));
    micros.push_back(
        echoTime(game, digit, [&] { return cellShows(game, bench::kQuestionRow, column, digit); }));
    ++column;
    game.terminal().pump(pacing.next());
  }
  if (!game.secondsLeft()) throw std::runtime_error("the countdown ended while keys were typed");
  return bench::spreadOf(micros);
}

// Bytes written over whole countdown seconds with nothing typed.
double bytesPerIdleSecond(GameSession& game) {
  game.waitForNextSecond();
  const std::size_t before = game.terminal().received().size();
  for (int s = 0; s < kIdleSeconds; ++s) game.waitForNextSecond();
  return static_cast<double>(game.terminal().received().size() - before) / kIdleSeconds;
}

std::string bytesFigure(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f B (over %d s)", bytes, kIdleSeconds);
  return text;
}

constexpr std::string_view kBytesGoal = "< 100 B";

void measureWithEcho() {
  const std::string what = "Bytes to the terminal per countdown second, nothing typed (" +
                           std::string(support::PtyOptions{}.term) + ")";
  GameSession game;
  game.reachOperationPrompt();
  const bench::Spread atPrompt = lineInputEcho(game);
  game.chooseOperationAndLevel(1, kLongestLevel);
  game.startQuestion();
  bench::printFigure(what, bytesFigure(bytesPerIdleSecond(game)), kBytesGoal);
  bench::printFigure("Echo of a typed digit during a countdown",
                     bench::describeLatency(countdownEcho(game)), "median < 1 ms, max < 10 ms");
  bench::printFigure("Echo of a typed digit at a line-input prompt",
                     bench::describeLatency(atPrompt), "median < 1 ms");
}

void measureTrueColor() {
  support::PtyOptions options = bench::defaultTerminal();
  options.colorTerm = "truecolor";
  GameSession game(options);
  game.reachOperationPrompt();
  game.chooseOperationAndLevel(1, kLongestLevel);
  game.startQuestion();
  bench::printFigure("Bytes to the terminal per countdown second, nothing typed (" + options.term +
                         ", COLORTERM=truecolor)",
                     bytesFigure(bytesPerIdleSecond(game)), kBytesGoal);
}

}  // namespace

int main() {
  int status = 0;
  for (const auto& measure : {measureWithEcho, measureTrueColor}) {
    try {
      measure();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_terminal_traffic: %s\n", failure.what());
      bench::printNotMeasured("Terminal traffic and echo", "the run failed (see its log)");
      status = 1;
    }
  }
  return status;
}
