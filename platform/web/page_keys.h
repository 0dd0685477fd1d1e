// The keys of the page: the keys typed on a keyboard and tapped on the keypad, as PC keys, in
// the order they came. The page keeps every one until the game collects it, and the game's
// queue then keeps as many as it has room for.
#pragma once

#include "console/machine.h"
#include "platform/web/page_waits.h"

namespace platform {

class PageKeys : public console::KeySource {
 public:
  // Waits for keys in `waits`, which outlives the keys.
  explicit PageKeys(PageWaits& waits) : waits_(waits) {}

  void collectKeys(console::KeyQueue& queue) override;
  // Sleeps in the page until a key event comes, the deadline or the page's next chore.
  void waitForKeys(console::Micros deadline) override;

 private:
  PageWaits& waits_;
};

}  // namespace platform
