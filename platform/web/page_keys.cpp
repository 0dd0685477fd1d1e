/*
 * Empties the page's waiting key events into the game's queue, oldest first, skipping those
 * without a PC key.
 */
#include "platform/web/page_keys.h"

#include "platform/web/dom_keys.h"
#include "platform/web/page.h"

namespace platform {

void PageKeys::collectKeys(console::KeyQueue& queue) {
  while (const auto event = page::takeKey()) {
    if (const auto key = pcKeyOf(*event)) queue.push(*key);
  }
}

void PageKeys::waitForKeys(console::Micros deadline) {
  waits_.sleepUntilInput(deadline);
}

}  // namespace platform
