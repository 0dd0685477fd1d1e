// The display of the page: the pixel renderer's frame of the screen on the canvas, the page
// around it in the border colour. Draws only what changed: a change of the screen, or a
// blink of the cursor or of blinking cells while the screen has them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/machine.h"
#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"
#include "platform/web/page_waits.h"

namespace platform {

class CanvasDisplay : public console::Display, public PageChores {
 public:
  // Blinking is timed on `clock` from now on; `clock` outlives the display.
  explicit CanvasDisplay(console::MachineClock& clock);

  void present(const console::TextScreen& screen) override;
  // A page has no bell: where the audio output is missing the warnings go unheard.
  void ringBell() override {}
  // The last screen stays on the canvas as it is.
  void finish(const console::TextScreen& screen) override;

  // The next blink that changes what the canvas shows.
  console::Micros nextChoreAt() override;
  void doChores(console::Micros now) override;

 private:
  BlinkPhases phasesAt(console::Micros now) const;
  void planRedraw(console::Micros now);
  void draw(console::Micros now);

  console::MachineClock& clock_;
  const console::Micros start_;
  console::TextScreen screen_;
  BlinkUse blinkUse_;
  BlinkPhases phases_;  // the phases drawn last
  console::Micros nextRedrawAt_ = console::Micros::max();
  bool drawnOnce_ = false;
  std::optional<std::uint32_t> surroundColor_;  // the colour the page was last given
  PixelFrame frame_;
  PixelFrame shown_;                // what the canvas shows
  std::vector<std::uint8_t> rgba_;  // the same, as the canvas takes it
};

}  // namespace platform
