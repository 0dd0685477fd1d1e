#include "platform/web/page_waits.h"

#include <algorithm>
#include <chrono>

#include "platform/web/page.h"

namespace platform {

void PageWaits::sleepUntilInput(console::Micros deadline) {
  sleep(deadline, true);
}

void PageWaits::sleepUntil(console::Micros deadline) {
  sleep(deadline, false);
}

void PageWaits::sleep(console::Micros deadline, bool wakeOnInput) {
  for (PageSleepWatcher* watcher : watchers_) watcher->beforeSleep();
  console::Micros wakeAt = deadline;
  for (PageChores* chores : chores_) wakeAt = std::min(wakeAt, chores->nextChoreAt());
  const console::Micros now = clock_.now();
  if (wakeAt == console::Micros::max()) {
    page::sleep(-1, wakeOnInput);
  } else if (wakeAt > now) {
    // Whole milliseconds, rounded up: the browser's timers keep no finer time, and one that
    // fires a little early would only cost another wake-up.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
    page::sleep(static_cast<double>(millis.count()), wakeOnInput);
  }
  doDueChores();
}

void PageWaits::doDueChores() {
  const console::Micros now = clock_.now();
  for (PageChores* chores : chores_) {
    if (chores->nextChoreAt() <= now) chores->doChores(now);
  }
}

}  // namespace platform
