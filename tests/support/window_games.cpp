/*
 * Plays scripted games on the simulated machine and picks out the screens that the real window is
 * then expected to show.
 */
#include "support/window_games.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace support {

using console::TextScreen;

TextScreen screenWhenKeysRunOut(SimulatedMachine& machine) {
  machine.runUntilKeysRunOut();
  return machine.screen();
}

TextScreen screenAfter(std::string_view typed) {
  SimulatedMachine machine;
  if (!typed.empty()) machine.type(Micros{0}, typed);
  return screenWhenKeysRunOut(machine);
}

TextScreen windowAtTheEnd(const SimulatedMachine& machine) {
  TextScreen last = machine.display.finalScreen();
  last.setCursorShown(true);
  return last;
}

TextScreen lastScreenOf(std::initializer_list<std::string_view> turns) {
  SimulatedMachine machine;
  Micros at{0};
  for (const std::string_view typed : turns) {
    machine.type(at, typed);
    // Three turns are typed at 0, 1 and 2 simulated seconds, all queued before the game runs.
    at += std::chrono::seconds(1);
  }
  EXPECT_EQ(machine.runGame(), 0);
  return windowAtTheEnd(machine);
}

std::vector<TextScreen> screensAsking(std::string_view typed, std::string_view question) {
  SimulatedMachine machine;
  machine.type(Micros{0}, typed);
  machine.runUntilKeysRunOut();
  std::vector<TextScreen> screens;
  std::vector<std::string> seen;
  for (const Frame& frame : machine.display.frames()) {
    if (frame.screen.rowText(8).find(question) == std::string::npos) continue;
    // The first frame that still shows the question but has this word in row 13 ends the search.
    if (frame.screen.rowText(13).find("scaduto") != std::string::npos) break;
    std::string rows;
    for (int row = 1; row <= TextScreen::screenRows; ++row) rows += frame.screen.rowText(row);
    // Pictures are compared by their rows' text with all those kept so far, not just the previous
    // one; the first of equals stays.
    if (std::find(seen.begin(), seen.end(), rows) != seen.end()) continue;
    seen.push_back(rows);
    screens.push_back(frame.screen);
  }
  return screens;
}

}  // namespace support
