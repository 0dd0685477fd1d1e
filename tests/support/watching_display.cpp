/*
 * Counts a frame before its watcher sees it, and copies just the finishing screen.
 */
#include "support/watching_display.h"

namespace support {

void WatchingDisplay::present(const console::TextScreen& screen) {
  ++framesSeen_;
  watcher_(screen);
}

void WatchingDisplay::finish(const console::TextScreen& screen) {
  finished_ = true;
  finalScreen_ = screen;
}

}  // namespace support
