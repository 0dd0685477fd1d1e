// Line editing on the text screen, and the rule that takes the first field of a typed line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/run_error.h"
#include "console/text.h"

namespace console {

class TextScreen;

// The longest line that editLine keeps; further character keys are dropped.
inline constexpr std::size_t kMaxLineLength = 255;

// Empties `lineBuffer`, then edits it with the keys from `readKey` until Enter, echoing at the
// screen's cursor. Backspace and Left arrow erase the last character, Esc erases them all;
// every other key is stored as its code (code 0 for an extended key) and shown as its glyph.
// The cursor is shown while editing if it was hidden, and hidden again at the end. `present`
// is called after every change of the screen. The Enter itself is neither stored nor shown.
void editLine(TextScreen& screen, std::string& lineBuffer, const std::function<KeyPress()>& readKey,
              const std::function<void()>& present);

// The first field of `line` as a new text: leading blanks, tabs and line feeds skipped; then
// either the text between a leading double quote and the next one (or the end of the line),
// or the text up to the first comma (or the end of the line), trailing blanks kept. The text
// is made in `texts`.
Text takeField(std::string_view line, TextStore& texts, const Where& where = Where::current());

}  // namespace console
