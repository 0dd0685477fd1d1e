/*
 * Translates between the face's clock and the painter's, which counts microseconds from start_,
 * and leaves the drawing to the painter.
 */
#include "platform/pixels/shown_screen.h"

namespace platform {

void ShownScreen::showLast(const console::TextScreen& screen) {
  console::TextScreen last = screen;
  last.setCursorShown(true);
  show(last);
}

std::optional<PixelArea> ShownScreen::paintAt(console::Micros now, PixelFrame& frame) {
  return painter_.paintAt((now - start_).count(), frame);
}

std::optional<console::Micros> ShownScreen::nextChange() const {
  const auto next = painter_.nextChange();
  if (!next) return std::nullopt;
  return start_ + console::Micros{*next};
}

bool ShownScreen::changeDue(console::Micros now) const {
  const auto next = nextChange();
  // Without blinking there is no next change, so none is due.
  return next && now >= *next;
}

}  // namespace platform
