#include "console/console.h"

#include <algorithm>
#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/random.h"
#include "console/tone_player.h"
#include "console/tone_queue.h"

namespace console {

namespace {

// The message of a run error, in the number form of the console: "Error 5 at pgm-ctr: 1234".
std::string runErrorMessage(const RunError& error) {
  std::string message = "Error " + std::to_string(error.code);
  if (error.position != 0) message += " at pgm-ctr: " + std::to_string(error.position);
  return message;
}

}  // namespace

Console::Console(Machine machine)
    : machine_(machine),
      keyboard_(std::make_unique<Keyboard>(machine.keys, texts_)),
      random_(std::make_unique<RandomSequence>()),
      toneQueue_(std::make_unique<ToneQueue>(machine.tones)),
      tonePlayer_(std::make_unique<TonePlayer>(*toneQueue_)) {}

Console::~Console() = default;

void Console::present() {
  machine_.display.present(screen_);
}

// --- Start and end of a run. ---

// The text store follows the live texts exactly, so it has nothing to empty: at the start of a
// run no text of the game is alive.
void Console::startProgram() {
  pendingError_.take();
  random_->reset();
  keyboard_->reset();
  toneQueue_->stopTones();
  tonePlayer_->resetToneSettings();
}

int Console::endProgram() {
  toneQueue_->waitTonesDone();
  toneQueue_->stopTones();
  screen_.setCursorShown(false);
  machine_.display.finish(screen_);
  return 0;
}

int Console::reportRunError(const RunError& reported) {
  RunError error = reported;
  if (const std::uint8_t pending = pendingError_.take(); pending != 0) error.code = pending;
  // The display is already in the mode it had at start, so handing it back clears nothing.
  toneQueue_->waitTonesDone();
  screen_.setCursorShown(false);
  screen_.setColors(7, 0, screen_.borderColor());
  screen_.endLine();
  screen_.printText(runErrorMessage(error));
  present();
  endProgram();
  return error.code;
}

// --- The text screen. ---

void Console::setTextMode(int mode, int burst, int page, const Where& where) {
  screen_.setTextMode(mode, burst, page, where);
  present();
}

void Console::setLineWidth(int width, const Where& where) {
  screen_.setLineWidth(width, where);
  present();
}

void Console::setColors(int foreground, int background, int border, const Where& where) {
  try {
    screen_.setColors(foreground, background, border, where);
  } catch (const RunError&) {
    present();  // the values before the faulty one have taken effect
    throw;
  }
  present();
}

void Console::clearScreen() {
  screen_.clearScreen();
  present();
}

void Console::moveCursor(int row, int column, const Where& where) {
  screen_.moveCursor(row, column, where);
  present();
}

void Console::printText(std::string_view codes) {
  screen_.printText(codes);
  present();
}

void Console::printNumber(Real value, const Where& where) {
  screen_.printNumber(value, where);
  present();
}

void Console::nextPrintZone() {
  screen_.nextPrintZone();
  present();
}

void Console::endLine() {
  screen_.endLine();
  present();
}

// --- The keyboard. ---

Text Console::inputLine(std::string_view prompt, bool noQuestionMark, bool noLineEnd,
                        const Where& where) {
  return keyboard_->inputLine(
      screen_, [this] { present(); }, prompt, noQuestionMark, noLineEnd, where);
}

Text Console::pollKey(const Where& where) {
  return keyboard_->pollKey(where);
}

// The clock's next tick comes first, then the whole ticks to the next second. Read in this
// order, a tick that passes between the two readings makes the wait end a tick early, never
// late.
void Console::waitForKeyOrNextSecond() {
  const Micros nextTick = machine_.clock.nextTickAt();
  const std::uint32_t ticks = machine_.clock.ticksSinceMidnight();
  const auto microsOf = [](std::uint32_t tick) {
    return std::min(microsSinceMidnightOfTick(tick), kMicrosPerDay);
  };
  const std::uint64_t after = microsOf(firstTickOfNextSecond(ticks)) - microsOf(ticks + 1);
  keyboard_->waitForKey(nextTick + Micros(static_cast<Micros::rep>(after)));
}

std::uint64_t Console::waitForKey() {
  if (keyboard_->keyWaiting()) return 0;
  const Micros start = machine_.clock.now();
  while (!keyboard_->keyWaiting()) keyboard_->waitForKey(Micros::max());
  return static_cast<std::uint64_t>((machine_.clock.now() - start).count());
}

// --- Numbers and the clock. ---

Extended Console::randomFraction() {
  return random_->next();
}

void Console::skipRandom(std::uint64_t draws) {
  random_->skip(draws);
}

Extended Console::clockSeconds() {
  return clockSecondsFromTicks(machine_.clock.ticksSinceMidnight());
}

// --- The game's real arithmetic. ---

Real Console::storeReal(Extended value, const Where& where) {
  return console::storeReal(value, pendingError_, where);
}

Extended Console::divideReals(Extended dividend, Extended divisor) {
  return console::divideReals(dividend, divisor, pendingError_);
}

Whole Console::roundToWhole(Extended x, const Where& where) {
  return console::roundToWhole(x, pendingError_, where);
}

void Console::checkPendingError(const Where& where) {
  pendingError_.check(where);
}

// --- Tones. ---

// Where the tones go unheard, the warning still reaches the player as the terminal's bell.
// The device is asked once the first note is queued: by then it knows whether the output it
// opens for the note will sound it, and the note's time is already running.
void Console::playTune(std::string_view music, const Where& where) {
  tonePlayer_->playTune(music, where, [this] {
    if (!machine_.tones.audible()) machine_.display.ringBell();
  });
}

}  // namespace console
