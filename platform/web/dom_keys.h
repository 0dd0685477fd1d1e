// The page's key events as keys of the PC keyboard: the same codes the terminal gives for the
// same keys. Pure: a key event in, a key (or none) out.
#pragma once

#include <optional>
#include <string>

#include "console/keys.h"

namespace platform {

// One key event of the page, as the browser names it: the DOM key value ("a", "é", "Enter",
// "ArrowUp", "F5"...) and the modifiers held (AltGr, which types characters of its own,
// counts as none).
struct DomKey {
  std::string key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// A character gives its code page 437 code (none for characters the code page lacks); Ctrl
// with a character key its control code (none for keys without one); Alt with a character key
// its Alt scan code; Enter, Backspace, Tab and Esc their codes and modifier forms; the cursor,
// editing and function keys the extended key with the PC's scan code for the modifiers held.
// Keys the PC has no code for (a modifier alone, a dead key, media keys) give none. Alt wins
// over Ctrl, Ctrl over Shift.
std::optional<console::KeyPress> pcKeyOf(const DomKey& event);

}  // namespace platform
