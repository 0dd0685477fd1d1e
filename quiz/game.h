// The whole game, from the start of the run to its end, on the console it is given.
#pragma once

#include "console/console.h"

namespace quiz {

// Runs one game: start-up, title and menu, questions until the player stops, the final score.
// Returns the exit status: 0 after the normal end; after a run error, which is shown to the
// player, the error's code.
int runGame(console::Console& console);

}  // namespace quiz
