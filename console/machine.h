// The seam between the console and the machine it runs on. Each interface has a real
// implementation in platform/ and a simulated one in tests/support/.
#pragma once

#include <chrono>
#include <cstdint>

#include "console/key_queue.h"
#include "console/keys.h"

namespace console {

class TextScreen;

// Microseconds on the machine's steady clock; every deadline is given in this unit.
using Micros = std::chrono::microseconds;

// Shows the text screen to the player.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the grid, the cursor (and whether it is visible) and the border as they stand now,
  // sending only what differs from what the player already sees.
  virtual void present(const TextScreen& screen) = 0;
  // Rings the terminal's bell: the warning tone's stand-in when no audio device is open.
  virtual void ringBell() = 0;
  // The end of the run: the last screen stays as it is, colours are reset and whatever comes
  // after the program starts on a fresh line below the grid.
  virtual void finish(const TextScreen& screen) = 0;
};

// Thrown by a KeySource when the keyboard is gone for good (the terminal hung up): the run
// ends cleanly instead of waiting for keys that cannot come.
struct KeyboardGone {};

// Delivers typed keys.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Appends the keys delivered so far to `queue`, in typing order; those that find it full
  // are dropped. Takes in a bounded amount of input per call, so that a caller that collects
  // between looks at the clock keeps its time under any flood of input. Never blocks or
  // sleeps.
  virtual void collectKeys(KeyQueue& queue) = 0;
  // Sleeps until a key more can be collected or until `deadline` on the machine's clock.
  virtual void waitForKeys(Micros deadline) = 0;
};

// The machine's clocks.
class MachineClock {
 public:
  virtual ~MachineClock() = default;
  // The steady clock that deadlines use.
  virtual Micros now() = 0;
  // The count of time-of-day ticks (65536 / 1193180 s each, 18.2 a second) since local
  // midnight, in one consistent reading; falls back to 0 at midnight.
  virtual std::uint32_t ticksSinceMidnight() = 0;
  // The steady time at which ticksSinceMidnight() will next change.
  virtual Micros nextTickAt() = 0;
};

}  // namespace console
