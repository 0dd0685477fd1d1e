// The page's display for eyes and ears alike: the screen goes to the canvas as it is, and its
// words to the page's hidden mirror and live region each time the game stops to wait, so that
// a screen reader reads what the canvas shows and hears what has just appeared there.
#pragma once

#include "console/machine.h"
#include "platform/web/page_waits.h"
#include "platform/web/screen_speech.h"

namespace platform {

class ReadAloudDisplay : public console::Display, public PageSleepWatcher {
 public:
  // Shows the pictures on `canvas`, which outlives this display.
  explicit ReadAloudDisplay(console::Display& canvas) : canvas_(canvas) {}

  void present(const console::TextScreen& screen) override;
  void ringBell() override { canvas_.ringBell(); }
  void finish(const console::TextScreen& screen) override;

  // Hands the page the screen's words as they stand.
  void beforeSleep() override;

 private:
  console::Display& canvas_;
  ScreenSpeech speech_;
  bool shownSinceSleep_ = false;
};

}  // namespace platform
