// The display of the page: the pixel renderer's frame of the screen on the canvas, the page
// around it in the border colour. Draws only the cells whose picture changed, when the screen
// changes or the cursor or a blinking cell blinks, and hands the canvas only their area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/machine.h"
#include "console/text_screen.h"
#include "platform/pixels/shown_screen.h"
#include "platform/web/page_waits.h"

namespace platform {

class CanvasDisplay : public console::Display, public PageChores {
 public:
  // Blinking is timed on `clock` from now on; `clock` outlives the display.
  explicit CanvasDisplay(console::MachineClock& clock);

  void present(const console::TextScreen& screen) override;
  // A page has no bell: where the audio output is missing the warnings go unheard.
  void ringBell() override {}
  // The last screen stays on the canvas, with the cursor shown again at the print position
  // as the PC shows it at the end.
  void finish(const console::TextScreen& screen) override;

  // The next blink that changes what the canvas shows.
  console::Micros nextChoreAt() override;
  void doChores(console::Micros now) override;

 private:
  void drawIfChanged(console::Micros now);
  void show(const PixelArea& area);

  console::MachineClock& clock_;
  ShownScreen shown_;
  PixelFrame frame_;                            // what the canvas shows
  std::vector<std::uint8_t> rgba_;              // the frame as the canvas takes it
  std::optional<std::uint32_t> surroundColor_;  // the colour the page was last given
};

}  // namespace platform
