/*
 * Turns typed keys into key texts, single keys or edited lines. Each read first collects from the
 * source into one queue, then takes the front, so typing order holds across calls. Line input
 * draws on that same queue.
 */
#include "console/keyboard.h"

#include "console/line_editor.h"
#include "console/text_screen.h"

namespace console {

Keyboard::Keyboard(KeySource& keys, TextStore& texts) : keys_(keys), texts_(texts) {}

void Keyboard::reset() {
  lineBuffer_.clear();
}

void Keyboard::collect() {
  keys_.collectKeys(pendingKeys_);
}

Text Keyboard::pollKey(const Where& where) {
  collect();
  if (pendingKeys_.empty()) return Text{};
  const KeyPress key = pendingKeys_.front();
  pendingKeys_.pop();
  // F1 (code 0, scan code 59) skips this branch and gives the two codes 0 and 59.
  if (key.code != 0) {
    const char code = static_cast<char>(key.code);
    return texts_.make(std::string_view(&code, 1), where);
  }
  const char extended[] = {'\0', static_cast<char>(key.scanCode)};
  // The explicit size keeps the leading zero code, which would otherwise end the string.
  return texts_.make(std::string_view(extended, sizeof extended), where);
}

KeyPress Keyboard::readKey() {
  collect();
  // A wait may end without a key, so the queue is tested again.
  while (pendingKeys_.empty()) {
    keys_.waitForKeys(Micros::max());
    collect();
  }
  const KeyPress key = pendingKeys_.front();
  pendingKeys_.pop();
  return key;
}

bool Keyboard::keyWaiting() {
  collect();
  return !pendingKeys_.empty();
}

void Keyboard::waitForKey(Micros deadline) {
  if (keyWaiting()) return;
  keys_.waitForKeys(deadline);
  collect();
}

Text Keyboard::inputLine(TextScreen& screen, const std::function<void()>& present,
                         std::string_view prompt, bool noQuestionMark, bool noLineEnd,
                         const Where& where) {
  if (!prompt.empty()) {
    // Unlike printText, no fit rule: the prompt starts where the cursor stands.
    screen.putChars(prompt);
    present();
  }
  if (!noQuestionMark) {
    screen.putChars("?");
    screen.putChars(" ");
    present();
  }
  editLine(
      screen, lineBuffer_, [this] { return readKey(); }, present);
  if (!noLineEnd) {
    screen.endLine();
    present();
  }
  // Typing 12,5 returns 12, while lineBuffer_ still holds 12,5.
  return takeField(lineBuffer_, texts_, where);
}

}  // namespace console
