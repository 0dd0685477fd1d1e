// The one way the game waits in the page: it gives the browser back its event loop until a
// key, the new-game button or a deadline, and meanwhile does the page's own timed chores (a
// blink of the screen, the tones' next samples) when they fall due. No thread and no busy
// loop: between two wake-ups the tab does nothing.
#pragma once

#include <vector>

#include "console/machine.h"

namespace platform {

// Work the page does at times of its own choosing while the game sleeps.
class PageChores {
 public:
  // When the next chore falls due on the machine's steady clock; Micros::max() for none.
  virtual console::Micros nextChoreAt() = 0;
  // Does every chore due by `now`.
  virtual void doChores(console::Micros now) = 0;

 protected:
  ~PageChores() = default;
};

// Told each time the game is about to sleep: what it has shown by then is what the player
// sees until it wakes.
class PageSleepWatcher {
 public:
  virtual void beforeSleep() = 0;

 protected:
  ~PageSleepWatcher() = default;
};

class PageWaits {
 public:
  // `clock` outlives the waits.
  explicit PageWaits(console::MachineClock& clock) : clock_(clock) {}

  // Adds chores that outlive the waits.
  void add(PageChores& chores) { chores_.push_back(&chores); }
  // Adds a watcher of the game's sleeps that outlives the waits.
  void watch(PageSleepWatcher& watcher) { watchers_.push_back(&watcher); }

  // Sleeps until `deadline` (Micros::max() for none), until something arrives for the game
  // (a key, a tap, the new-game button) or until the next chore, whichever comes first, and
  // does the chores due by then. Returns at once when something already waits. Callers test
  // their condition again: it may come back before the deadline with nothing for them.
  void sleepUntilInput(console::Micros deadline);
  // The same, but what arrives for the game waits for it and wakes nothing.
  void sleepUntil(console::Micros deadline);

  // Does the chores due by now, without sleeping.
  void doDueChores();

 private:
  void sleep(console::Micros deadline, bool wakeOnInput);

  console::MachineClock& clock_;
  std::vector<PageChores*> chores_;
  std::vector<PageSleepWatcher*> watchers_;
};

}  // namespace platform
