// Keeps a frame showing a text screen as the PC shows it as time goes on, blinking included:
// the frame is redrawn only where its picture changed, when a new screen comes or a blink
// phase the screen shows turns. The window and the page each keep one and show the area it
// drew.
#pragma once

#include <cstdint>
#include <optional>

#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"

namespace platform {

class ScreenPainter {
 public:
  // The screen to show from now on.
  void setScreen(const console::TextScreen& screen);
  // Brings `frame` to the screen at `micros` of the blinking's clock (see blinkPhasesAt): the
  // area drawn, or nothing when the frame showed it so already. The first call draws the whole
  // frame; every call is given the same frame.
  std::optional<PixelArea> paintAt(std::int64_t micros, PixelFrame& frame);
  // When a phase the screen shows turns next after the last paint: the time to paint again.
  // Nothing while the screen shows no blinking.
  std::optional<std::int64_t> nextChange() const { return nextChange_; }

 private:
  // The phases as far as they change what the screen shows: those it does not show stay at
  // their shown half, so that their turns call for no redraw.
  BlinkPhases phasesShownAt(std::int64_t micros) const;

  console::TextScreen screen_;
  BlinkUse blinkUse_;
  std::optional<std::int64_t> nextChange_;
  // What the frame shows: the screen and phases drawn last.
  bool drawn_ = false;
  console::TextScreen drawnScreen_;
  BlinkPhases drawnPhases_;
};

}  // namespace platform
