/*
 * Defers drawing: setScreen only stores the screen and its blink use, and paintAt compares them
 * with what was drawn last to redraw as little as possible.
 */
#include "platform/pixels/screen_painter.h"

namespace platform {

void ScreenPainter::setScreen(const console::TextScreen& screen) {
  screen_ = screen;
  blinkUse_ = blinkUseOf(screen_);
}

BlinkPhases ScreenPainter::phasesShownAt(std::int64_t micros) const {
  const BlinkPhases phases = blinkPhasesAt(micros);
  return {!blinkUse_.cells || phases.blinkingCellsShown, !blinkUse_.cursor || phases.cursorShown};
}

std::optional<PixelArea> ScreenPainter::paintAt(std::int64_t micros, PixelFrame& frame) {
  const BlinkPhases phases = phasesShownAt(micros);
  // Set before the early return, so the next repaint time moves on even when nothing is drawn.
  nextChange_ = nextBlinkChangeAfter(micros, blinkUse_);
  // The console shows the screen after every operation, and many change nothing in sight.
  if (drawn_ && phases == drawnPhases_ && samePicture(screen_, drawnScreen_)) return std::nullopt;
  std::optional<PixelArea> changed = kWholeFrame;
  if (drawn_) {
    changed = renderChanges(drawnScreen_, drawnPhases_, screen_, phases, frame);
  } else {
    renderScreen(screen_, phases, frame);
  }
  // The next renderChanges starts from what the frame holds now, so both must be recorded
  // together.
  drawnScreen_ = screen_;
  drawnPhases_ = phases;
  drawn_ = true;
  return changed;
}

}  // namespace platform
