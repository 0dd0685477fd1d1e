// The console services as the game sees them: one object that owns the text screen, the
// keyboard, the random sequence, the clock and the tones for the length of a run, and shows
// every change of the screen before the operation returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "console/keys.h"
#include "console/machine.h"
#include "console/real.h"
#include "console/run_error.h"
#include "console/text.h"
#include "console/text_screen.h"
#include "console/tone_device.h"

namespace console {

class Keyboard;
class ToneQueue;
class TonePlayer;
class RandomSequence;

// The parts of the machine a console runs on. All outlive the console.
struct Machine {
  Display& display;
  KeySource& keys;
  MachineClock& clock;
  ToneDevice& tones;
};

class Console {
 public:
  explicit Console(Machine machine);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Start and end of a run. ---
  // Puts every piece of run state to its start value: random sequence, tone settings, text
  // store, pending error. Shows nothing.
  void startProgram();
  // Lets queued tones finish, stops them, hands the display back with the last screen left
  // standing. Returns the exit status (0).
  int endProgram();
  // Shows "Error <code>[ at pgm-ctr: <position>]" in attribute 7 on the line after the print
  // position (after queued tones have finished) and ends the run as endProgram does. Returns
  // the exit status: the error's code, so a failed run never reports success.
  int reportRunError(const RunError& error);

  // --- The text screen; each shows its effect before it returns. ---
  void setTextMode(int mode, int burst, int page, const Where& where = Where::current());
  void setLineWidth(int width, const Where& where = Where::current());
  void setColors(int foreground, int background, int border, const Where& where = Where::current());
  void clearScreen();
  void moveCursor(int row, int column, const Where& where = Where::current());
  void printText(std::string_view codes);
  void printText(const Text& text) { printText(text.codes()); }
  void printNumber(Real value, const Where& where = Where::current());
  void nextPrintZone();
  void endLine();

  // --- The keyboard. ---
  // Writes the prompt (and "? " unless noQuestionMark), lets the player type and edit one line
  // with the cursor shown, ends the line (unless noLineEnd) and returns its first field.
  Text inputLine(std::string_view prompt, bool noQuestionMark = false, bool noLineEnd = false,
                 const Where& where = Where::current());
  // The next typed key as a text (empty when none waits, one code for an ordinary key, code 0
  // and the scan code for an extended one). Never blocks; allocates nothing when empty.
  Text pollKey(const Where& where = Where::current());
  // Sleeps until a key is queued or the time-of-day clock's whole second changes (at the first
  // tick of the next second, or at midnight, when the count falls back to 0), whichever comes
  // first. It may come back sooner; callers test the clock again.
  void waitForKeyOrNextSecond();
  // Sleeps until a key is queued; returns the microseconds slept (0 if one was waiting).
  std::uint64_t waitForKey();

  // --- Numbers and the clock. ---
  // Advances the random sequence once; the next fraction, 0 to 1 - 2^-31, exact.
  Extended randomFraction();
  // Advances the random sequence by `draws` steps at once, as that many calls would.
  void skipRandom(std::uint64_t draws);
  // Seconds since local midnight in steps of one clock tick (extended format).
  Extended clockSeconds();

  // --- The game's real arithmetic, with the run's pending arithmetic fault. ---
  // `value` rounded to single precision for a store: run error 6 when it overflows, 5 for a
  // NaN, or the fault already pending in their place.
  Real storeReal(Extended value, const Where& where = Where::current());
  // The extended-format quotient; a division by zero (11) or a quotient too large (6) is noted
  // as pending for the next check.
  Extended divideReals(Extended dividend, Extended divisor);
  // x to the nearest whole number, ties to even; run error 6 outside -32768..32767.
  Whole roundToWhole(Extended x, const Where& where = Where::current());
  // Raises the pending arithmetic fault, if any, as a run error at `where`.
  void checkPendingError(const Where& where = Where::current());
  // The pending fault (0 for none), for those that look without reporting.
  std::uint8_t pendingError() const { return pendingError_.code(); }

  // --- Texts. ---
  // The run's texts: where the keyboard's texts are made, and their count.
  TextStore& texts() { return texts_; }

  // --- Tones. ---
  // Interprets a music string and sounds it; run error 5 on a fault in the string.
  void playTune(std::string_view music, const Where& where = Where::current());

  // --- For tests. ---
  const TextScreen& screen() const { return screen_; }

 private:
  void present();

  Machine machine_;
  PendingError pendingError_;
  TextStore texts_;
  TextScreen screen_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<RandomSequence> random_;
  std::unique_ptr<ToneQueue> toneQueue_;
  std::unique_ptr<TonePlayer> tonePlayer_;
};

}  // namespace console
