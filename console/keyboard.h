// The keyboard side of the console: the queue of typed keys, the non-waiting key poll and the
// line input with its editing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/machine.h"
#include "console/run_error.h"
#include "console/text.h"

namespace console {

class TextScreen;

class Keyboard {
 public:
  // The keys come from `keys`, and the texts it gives are made in `texts`; both outlive the
  // keyboard.
  Keyboard(KeySource& keys, TextStore& texts);

  // The start of a run: empties the line buffer. Keys already typed stay queued, so that keys
  // pressed before the first read reach it in order.
  void reset();

  // The next typed key as a key text: empty when none waits, one code for an ordinary key,
  // code 0 and the scan code for an extended key. Takes at most one key. Never blocks or
  // sleeps, and allocates nothing when no key waits.
  Text pollKey(const Where& where = Where::current());

  // Sleeps until a key is queued, then takes it.
  KeyPress readKey();

  // Collects what has been typed, then tells whether a key waits. Takes nothing.
  bool keyWaiting();

  // Sleeps until a key is queued or `deadline` (machine steady time) passes. It may also come
  // back sooner without a key (when input arrived that made no key yet); callers test their
  // condition again.
  void waitForKey(Micros deadline);

  // Writes `prompt` at the cursor (and "? " unless noQuestionMark), lets the player type and
  // edit one line, ends the line unless noLineEnd, and returns the line's first field as a new
  // text. Blocks until Enter. `present` is called after every change of `screen`.
  Text inputLine(TextScreen& screen, const std::function<void()>& present, std::string_view prompt,
                 bool noQuestionMark, bool noLineEnd, const Where& where = Where::current());

  // The keys typed and not yet taken, oldest first.
  const KeyQueue& pendingKeys() const { return pendingKeys_; }
  // The line of the last inputLine (without its Enter), until the next inputLine begins.
  std::string_view lineBuffer() const { return lineBuffer_; }

 private:
  void collect();

  KeySource& keys_;
  TextStore& texts_;
  KeyQueue pendingKeys_;
  std::string lineBuffer_;
};

}  // namespace console
