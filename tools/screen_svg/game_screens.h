// The game's screens worth a picture, each taken from a game played on the simulated machine:
// the same screens, cell for cell, that the game shows the player.
#pragma once

#include "console/text_screen.h"

namespace screen_svg {

// The first menu, waiting for the operation with the cursor after its prompt.
console::TextScreen startUpMenu();
// A subtraction under the countdown, its answer typed and not yet sent.
console::TextScreen questionWithTypedAnswer();
// The final score of a game of five subtractions, four of them right.
console::TextScreen finalScore();

}  // namespace screen_svg
