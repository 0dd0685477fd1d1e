#include "tools/screen_svg/game_screens.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/game_script.h"
#include "support/simulated_machine.h"

namespace screen_svg {

namespace {

using namespace std::chrono_literals;
using support::Micros;
using support::SimulatedMachine;

// Keys typed at virtual times.
using Script = std::vector<std::pair<Micros, std::string>>;

constexpr int kLevel = 3;  // a 20-second countdown
constexpr int kRowOfRightAnswer = 15;

// A key wait that makes the first subtraction a three-digit one with a three-digit result,
// drawn in the order it is shown.
Micros keyWaitForAFairQuestion() {
  return support::keyWaitGiving(support::kSubtraction, [](support::Operands drawn) {
    return drawn.first >= 600 && drawn.second >= 100 && drawn.first - drawn.second >= 100;
  });
}

std::unique_ptr<SimulatedMachine> machineWith(const Script& script) {
  auto machine = std::make_unique<SimulatedMachine>();
  for (const auto& [at, keys] : script) machine->type(at, keys);
  return machine;
}

// Plays `script` until the game waits for a key it does not hold.
std::unique_ptr<SimulatedMachine> playUntilKeysRunOut(const Script& script) {
  auto machine = machineWith(script);
  machine->runUntilKeysRunOut();
  return machine;
}

Script choices(Micros keyWait) {
  return {{0us, std::to_string(support::kSubtraction) + "\r" + std::to_string(kLevel) + "\r"},
          {keyWait, " "}};
}

// The answer a question expects, learnt by letting it time out: the time-out screen shows it.
int expectedAnswerAfter(const Script& script) {
  const auto machine = playUntilKeysRunOut(script);
  const std::string row = machine->row(kRowOfRightAnswer);
  int expected = 0;
  if (std::sscanf(row.c_str(), " La risposta esatta era %d", &expected) != 1) {
    throw std::runtime_error("no time-out notice where one was expected: \"" + row + "\"");
  }
  return expected;
}

}  // namespace

console::TextScreen startUpMenu() {
  return playUntilKeysRunOut({})->screen();
}

console::TextScreen questionWithTypedAnswer() {
  const Micros questionStart = keyWaitForAFairQuestion();
  Script script = choices(questionStart);
  const std::string digits = std::to_string(expectedAnswerAfter(script));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    script.emplace_back(questionStart + 1800ms + i * 400ms, digits.substr(i, 1));
  }
  // A few seconds into the countdown, the last digit typed.
  const Micros shownAt = questionStart + 4500ms;
  const auto machine = playUntilKeysRunOut(script);
  const support::Frame* shown = nullptr;
  for (const support::Frame& frame : machine->display.frames()) {
    if (frame.at <= shownAt) shown = &frame;
  }
  if (!shown) throw std::runtime_error("no frame before the chosen moment");
  return shown->screen;
}

console::TextScreen finalScore() {
  constexpr int kQuestions = 5;
  constexpr int kWrongOne = 2;  // the third question gets a wrong answer
  const Micros firstStart = keyWaitForAFairQuestion();
  Script script = choices(firstStart);
  // Each question is answered 3 s after it starts, and the next one asked 1 s later.
  for (int i = 0; i < kQuestions; ++i) {
    const Micros start = firstStart + i * 4s;
    const int expected = expectedAnswerAfter(script);
    const int typed = i == kWrongOne ? expected + 10 : expected;
    script.emplace_back(start + 3s, support::answer(std::to_string(typed)));
    script.emplace_back(start + 4s, i + 1 < kQuestions ? "s\r" : "n\r");
  }
  script.emplace_back(firstStart + kQuestions * 4s + 1s, "n\r");
  auto machine = machineWith(script);
  const int status = machine->runGame();
  if (status != 0) throw std::runtime_error("the game ended with status " + std::to_string(status));
  return machine->display.finalScreen();
}

}  // namespace screen_svg
