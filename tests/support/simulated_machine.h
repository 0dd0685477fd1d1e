// A whole machine for the game in virtual time: clock, keyboard, display and tone device on
// one VirtualClock. Time moves only when the game waits, and jumps to the next scripted key
// or deadline, so a whole game runs in milliseconds and the same script always gives the same
// run, draw for draw.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/machine.h"
#include "console/text_screen.h"
#include "support/simulated_tone_device.h"
#include "support/virtual_clock.h"

namespace support {

using namespace std::chrono_literals;

// Thrown when the game waits for a key the script will never deliver: a test that forgot a
// key fails with this message instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The time of day in ticks, read from virtual time.
class SimulatedClock : public console::MachineClock {
 public:
  explicit SimulatedClock(VirtualClock& clock) : clock_(clock) {}
  console::Micros now() override { return clock_.now(); }
  std::uint32_t ticksSinceMidnight() override;
  console::Micros nextTickAt() override;

 private:
  VirtualClock& clock_;
};

// Keys typed at chosen virtual times. A scripted run error stands for a machine service that
// fails while the game runs.
class ScriptedKeys : public console::KeySource {
 public:
  explicit ScriptedKeys(VirtualClock& clock) : clock_(clock) {}

  // Keys at the same time arrive in the order they were added.
  void add(Micros at, console::KeyPress key) { script_.emplace(at, Event{key, 0}); }
  // From `at` on, collecting keys raises run error `code`.
  void failAt(Micros at, std::uint8_t code) { script_.emplace(at, Event{{}, code}); }
  std::size_t keysLeft() const { return script_.size(); }
  // When the game went to sleep waiting for keys, every time.
  const std::vector<Micros>& waits() const { return waits_; }

  void collectKeys(console::KeyQueue& queue) override;
  // Jumps the clock to the next key or the deadline, whichever is first. With no key left and
  // no deadline in sight, throws ScriptExhausted.
  void waitForKeys(console::Micros deadline) override;

 private:
  struct Event {
    console::KeyPress key;
    std::uint8_t runError;  // 0 for a key
  };
  VirtualClock& clock_;
  std::multimap<Micros, Event> script_;
  std::vector<Micros> waits_;
};

// What the display showed: one copy of the screen per present(), with its virtual time.
struct Frame {
  Micros at;
  console::TextScreen screen;
};

class RecordingDisplay : public console::Display {
 public:
  explicit RecordingDisplay(const VirtualClock& clock) : clock_(clock) {}

  void present(const console::TextScreen& screen) override;
  void ringBell() override { ++bells_; }
  void finish(const console::TextScreen& screen) override;

  const std::vector<Frame>& frames() const { return frames_; }
  int bells() const { return bells_; }
  bool finished() const { return finished_; }
  // The screen as finish() saw it.
  const console::TextScreen& finalScreen() const { return finalScreen_; }

 private:
  const VirtualClock& clock_;
  std::vector<Frame> frames_;
  int bells_ = 0;
  bool finished_ = false;
  console::TextScreen finalScreen_;
};

struct SimulatedMachine {
  VirtualClock clock;
  SimulatedClock machineClock{clock};
  ScriptedKeys keys{clock};
  RecordingDisplay display{clock};
  SimulatedToneDevice tones{clock};
  std::unique_ptr<console::Console> console;

  console::Machine machine() { return {display, keys, machineClock, tones}; }

  // --- The script. In `typed`, every character is one ordinary key: "\r" is Enter, "\b"
  // Backspace, "\x1b" Esc. ---
  // Keys typed at one time reach the game together, as a paste does: those past the room of
  // the key queue are dropped.
  void type(Micros at, std::string_view typed);
  // Types one key per millisecond from `from` on, as a quick typist does, so that each reaches
  // the game on its own however long the text. Returns the time after the last key's.
  Micros typeSteadily(Micros from, std::string_view typed);
  void press(Micros at, console::KeyPress key) { keys.add(at, key); }
  void pressEnter(Micros at) { type(at, "\r"); }

  // Runs the game on a new console from its start to its end; returns the exit status. The
  // console stays for inspection.
  int runGame();
  // Runs the game until it waits for a key the script does not hold, and leaves it there:
  // for looking at the screen mid-game. Throws std::logic_error if the game ends instead.
  void runUntilKeysRunOut();

  // --- What the player saw. Rows are 1-based and 80 characters long. ---
  const console::TextScreen& screen() const { return console->screen(); }
  std::string row(int row) const { return screen().rowText(row); }
  // The successive contents of a row over the recorded frames, repeats left out.
  std::vector<std::string> rowHistory(int row) const;
  // The first frame whose row `row` holds `text`; throws std::out_of_range when none does.
  const Frame& firstFrameShowing(int row, std::string_view text) const;
  // Whether any frame showed `text` on row `row`.
  bool showed(int row, std::string_view text) const;
};

// An 80-column row of blanks with each text placed from its column (from 1).
std::string rowWith(std::initializer_list<std::pair<int, std::string_view>> pieces);

}  // namespace support
