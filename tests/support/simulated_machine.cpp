/*
 * Runs the game against scripted keys and records what it shows, on a shared virtual clock. A test
 * adds its keys first, then runs the game; waitForKeys moves the clock, and collectKeys hands over
 * the keys that are due by then. Each present() stores a copy of the screen with its time, and the
 * row queries search those copies afterwards.
 */
#include "support/simulated_machine.h"

#include <algorithm>
#include <source_location>

#include "console/clock.h"
#include "quiz/game.h"

namespace support {

namespace {

// A wait this long can only be a wait for a key that is never coming.
constexpr Micros kForever = 24h;

std::string describe(Micros t) {
  return std::to_string(t.count()) + " us";
}

}  // namespace

std::uint32_t SimulatedClock::ticksSinceMidnight() {
  return console::ticksAtMicrosSinceMidnight(clock_.microsSinceMidnight());
}

// The count falls back to 0 at midnight, which is a change like any other tick.
console::Micros SimulatedClock::nextTickAt() {
  const std::uint64_t micros = clock_.microsSinceMidnight();
  const std::uint32_t tick = console::ticksAtMicrosSinceMidnight(micros);
  // On the day's last tick, tick + 1 would begin after midnight, so the end of the day caps it.
  const std::uint64_t next =
      std::min(console::microsSinceMidnightOfTick(tick + 1), console::kMicrosPerDay);
  if (next <= micros) throw std::logic_error("simulated clock: the next tick is not later");
  return clock_.now() + Micros(next - micros);
}

void ScriptedKeys::collectKeys(console::KeyQueue& queue) {
  while (!script_.empty() && script_.begin()->first <= clock_.now()) {
    const Event event = script_.begin()->second;
    // The event is copied and erased before an error is raised, so one failAt() raises its error
    // once and later events stay in the script.
    script_.erase(script_.begin());
    if (event.runError != 0)
      console::raiseRunError(event.runError, std::source_location::current());
    queue.push(event.key);
  }
}

void ScriptedKeys::waitForKeys(console::Micros deadline) {
  waits_.push_back(clock_.now());
  if (!script_.empty()) {
    // With a key at 500 ms and a deadline of 200 ms the clock stops at 200 ms, and the key stays
    // in the script for a later wait.
    clock_.advanceTo(std::min(script_.begin()->first, deadline));
    return;
  }
  if (deadline - clock_.now() > kForever) {
    throw ScriptExhausted("the game waits for a key at " + describe(clock_.now()) +
                          ", but the script has none left");
  }
  clock_.advanceTo(deadline);
}

void RecordingDisplay::present(const console::TextScreen& screen) {
  frames_.push_back({clock_.now(), screen});
}

void RecordingDisplay::finish(const console::TextScreen& screen) {
  finished_ = true;
  finalScreen_ = screen;
}

void SimulatedMachine::type(Micros at, std::string_view typed) {
  for (const char c : typed) keys.add(at, console::charKey(static_cast<std::uint8_t>(c)));
}

Micros SimulatedMachine::typeSteadily(Micros from, std::string_view typed) {
  for (const char c : typed) {
    // Typing "ab" from 5 ms puts the keys at 5 and 6 ms and returns 7 ms; empty text returns the
    // start time unchanged.
    keys.add(from, console::charKey(static_cast<std::uint8_t>(c)));
    from += 1ms;
  }
  return from;
}

int SimulatedMachine::runGame() {
  // Only the console is new: the clock, the keys left and the recorded frames carry over from an
  // earlier run.
  console = std::make_unique<console::Console>(machine());
  return quiz::runGame(*console);
}

void SimulatedMachine::runUntilKeysRunOut() {
  try {
    const int status = runGame();
    // This is a std::logic_error, which the handler below does not catch, so it reaches the test.
    throw std::logic_error("the game ended (status " + std::to_string(status) +
                           ") before the script ran out");
  } catch (const ScriptExhausted&) {
  }
}

std::vector<std::string> SimulatedMachine::rowHistory(int row) const {
  std::vector<std::string> history;
  for (const Frame& frame : display.frames()) {
    std::string text = frame.screen.rowText(row);
    // Only neighbouring repeats are dropped: A, A, B, A gives A, B, A.
    if (history.empty() || history.back() != text) history.push_back(std::move(text));
  }
  return history;
}

const Frame& SimulatedMachine::firstFrameShowing(int row, std::string_view text) const {
  for (const Frame& frame : display.frames()) {
    // The reference points into the display's vector of frames, so a later present() may
    // invalidate it.
    if (frame.screen.rowText(row).find(text) != std::string::npos) return frame;
  }
  throw std::out_of_range("no frame shows \"" + std::string(text) + "\" on row " +
                          std::to_string(row));
}

bool SimulatedMachine::showed(int row, std::string_view text) const {
  for (const Frame& frame : display.frames()) {
    if (frame.screen.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string rowWith(std::initializer_list<std::pair<int, std::string_view>> pieces) {
  std::string row(console::TextScreen::maxColumns, ' ');
  // Column 3 is index 2. The text overwrites as many blanks as it is long, so the row keeps its
  // width as long as each piece fits.
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

}  // namespace support
