// What the page gives assistive technology of the screen: its rows as text, for a mirror that
// a screen reader can read at leisure, and what has newly appeared each time the game stops to
// wait, for a live region to say. It reads only what the screen shows, as a sighted player
// would, and knows nothing of the game:
// - a cleared screen is read afresh, top to bottom;
// - a row with new words is said whole;
// - a row that only grew or shrank at its end (the player's typing echoed, or taken back) is
//   not said again, nor a row that a scroll moved up;
// - a row that changed in a number alone (a countdown) is said at every tenth value and at
//   each of the values 5 to 1, so that a count of seconds is heard about every ten seconds and
//   then at each of its last five.
// Pure: screens in, text out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace platform {

// The text of row `row` (1-based) of `screen` in UTF-8: each code as the Unicode character of
// its glyph, every run of blank cells as one space, none at either end. Empty for a blank row.
std::string rowSpeechText(const console::TextScreen& screen, int row);

class ScreenSpeech {
 public:
  using Rows = std::array<std::string, console::TextScreen::screenRows>;

  // What the screen shows now; each call is one screen the player may have seen.
  void show(const console::TextScreen& screen);

  struct Reading {
    bool rowsChanged = false;       // whether `rows` differ from the last reading's
    std::vector<std::string> rows;  // the rows that are not blank, top to bottom
    std::vector<std::string> said;  // the new lines to say, top to bottom; often none
  };
  // The screen as it stands while the game waits, against the one of the last call.
  Reading settle();

 private:
  Rows shown_{};
  Rows heard_{};  // the rows as they stood at the last settle (blank after a clear)
  std::vector<std::string> lastRows_;
};

}  // namespace platform
