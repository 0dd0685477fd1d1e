// The real program in its window on an X server of the test's own (Xvfb): keys typed as real X
// events, the window's pixels read back and compared, pixel by pixel, with the renderer's frame
// of the same screen on the simulated machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "support/simulated_machine.h"
#include "support/window_session.h"

namespace {

using console::TextScreen;
using support::WindowSession;

#define SKIP_OR_FAIL_UNLESS_READY(session)                             \
  do {                                                                 \
    if ((session).cannotRunHere()) GTEST_SKIP() << (session).whyNot(); \
    ASSERT_TRUE((session).ready()) << (session).whyNot();              \
  } while (false)

// The screen at the operation prompt, after `typed` (codes, one key each) at time 0.
TextScreen screenAfter(std::string_view typed) {
  support::SimulatedMachine machine;
  if (!typed.empty()) machine.type(support::Micros{0}, typed);
  machine.runUntilKeysRunOut();
  return machine.screen();
}

TEST(WindowStart, ShowsTheMenuWithTheCursorBlinkingAtThePrompt) {
  WindowSession game;
  SKIP_OR_FAIL_UNLESS_READY(game);
  const TextScreen menu = screenAfter("");
  const std::vector<platform::PixelFrame> phases = support::framesOf(menu);
  ASSERT_EQ(phases.size(), 2u) << "the cursor blinks at the prompt";
  EXPECT_TRUE(game.waitForFrame(phases[0])) << game.report();
  EXPECT_TRUE(game.waitForFrame(phases[1])) << game.report();
  EXPECT_TRUE(game.waitForFrame(phases[0])) << game.report();
}

}  // namespace
