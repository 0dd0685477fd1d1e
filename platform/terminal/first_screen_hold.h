// The first screen of a run on the terminal, held back until the game first looks at the keys.
//
// The start-up builds that screen in many operations (the mode, the colours, a clear, the
// title, the menu, the prompt), and the display would write each one. Held instead, the
// screen goes out whole, in one write with each cell painted once, at the moment the game is
// first ready for a key: when it first collects keys or waits for them. From then on the keys
// pass straight through and the display writes as usual. What can wait until the screen is
// shown (opening the tone device) runs right after it.
#pragma once

#include <functional>
#include <utility>

#include "console/machine.h"
#include "platform/terminal/terminal_display.h"

namespace platform {

class FirstScreenHold final : public console::KeySource {
 public:
  // Holds `display`'s output from now on, until the game first uses `keys` through this;
  // `afterShown` runs once the screen has gone out.
  FirstScreenHold(console::KeySource& keys, TerminalDisplay& display,
                  std::function<void()> afterShown = {})
      : keys_(keys), display_(display), afterShown_(std::move(afterShown)) {
    display_.hold();
  }

  void collectKeys(console::KeyQueue& queue) override {
    showFirstScreen();
    keys_.collectKeys(queue);
  }
  void waitForKeys(console::Micros deadline) override {
    showFirstScreen();
    keys_.waitForKeys(deadline);
  }

 private:
  void showFirstScreen() {
    if (shown_) return;
    shown_ = true;
    display_.showHeld();
    if (afterShown_) afterShown_();
  }

  console::KeySource& keys_;
  TerminalDisplay& display_;
  std::function<void()> afterShown_;
  bool shown_ = false;
};

}  // namespace platform
