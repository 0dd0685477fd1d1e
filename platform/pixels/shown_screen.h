// The PC's text screen as a face that shows pixels (the window, the page) keeps it over time:
// the screen the console gave last, blinking on a clock that starts with the face, the cursor
// shown again on the last screen as the PC leaves it at the end, and the time of the next
// blink that changes the picture. The face says when to paint and where the pixels go.
#pragma once

#include <optional>

#include "console/machine.h"
#include "console/text_screen.h"
#include "platform/pixels/screen_painter.h"

namespace platform {

class ShownScreen {
 public:
  // Blinking is timed from `start`, a time of the face's steady clock.
  explicit ShownScreen(console::Micros start) : start_(start) {}

  // The screen to show from now on.
  void show(const console::TextScreen& screen) { painter_.setScreen(screen); }
  // The run's last screen: as the PC leaves it at the end, with the cursor shown again at
  // the print position.
  void showLast(const console::TextScreen& screen);

  // Brings `frame` to the screen as it looks at `now`: the area drawn, or nothing when the
  // frame showed it so already. Every call is given the same frame.
  std::optional<PixelArea> paintAt(console::Micros now, PixelFrame& frame);
  // When a blink turns next that changes the picture painted last; nothing while the screen
  // shows no blinking.
  std::optional<console::Micros> nextChange() const;
  // Whether such a blink has turned by `now`.
  bool changeDue(console::Micros now) const;

 private:
  const console::Micros start_;
  ScreenPainter painter_;
};

}  // namespace platform
