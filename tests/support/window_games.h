// What the window tests (under an X server and under a Wayland compositor) expect of the
// program's window, drawn from games played on the simulated machine: the screens it shows
// and how the program ends.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "support/simulated_machine.h"

namespace support {

// Status when the player closes the window before the game's end.
inline constexpr int kWindowClosedStatus = 130;

// Skips the test, with the reason, where the machine cannot give it its window system; fails
// it where the window system was to be had and did not start.
#define SKIP_OR_FAIL_UNLESS_READY(session)                             \
  do {                                                                 \
    if ((session).cannotRunHere()) GTEST_SKIP() << (session).whyNot(); \
    ASSERT_TRUE((session).ready()) << (session).whyNot();              \
  } while (false)

// The screen where the simulated machine's keys run out.
console::TextScreen screenWhenKeysRunOut(SimulatedMachine& machine);
// The screen once `typed`, typed at time 0, has been taken.
console::TextScreen screenAfter(std::string_view typed);
// What the window shows at the end of `machine`'s game: its last screen, with the cursor shown
// again at the print position, as the PC leaves it.
console::TextScreen windowAtTheEnd(const SimulatedMachine& machine);
// The window at the end of a whole game typed in turns, a second apart from time 0 on.
console::TextScreen lastScreenOf(std::initializer_list<std::string_view> turns);
// The screens a game of the replies `typed` at time 0 shows while `question` waits for its
// answer: one for each second of its countdown, each picture once.
std::vector<console::TextScreen> screensAsking(std::string_view typed, std::string_view question);

// Expects the program of `session` (a window session of either window system) to end with
// `status`, no process of it left.
template <typename Session>
void expectEndedWith(Session& session, int status) {
  const auto exit = session.program().waitForExit();
  ASSERT_TRUE(exit.has_value()) << "the program did not end";
  EXPECT_TRUE(exit->exited) << exit->describe();
  EXPECT_EQ(exit->code, status) << exit->describe() << "; it wrote:\n" << session.programOutput();
  EXPECT_FALSE(session.program().groupAlive()) << "a process of the program is left";
}

}  // namespace support
