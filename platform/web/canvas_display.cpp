#include "platform/web/canvas_display.h"

#include "platform/web/page.h"

namespace platform {

namespace {

constexpr std::size_t kFramePixels =
    static_cast<std::size_t>(kFramePixelWidth) * static_cast<std::size_t>(kFramePixelHeight);
constexpr std::uint8_t kOpaque = 255;

void copyAsRgba(const PixelFrame& frame, const PixelArea& area, std::vector<std::uint8_t>& rgba) {
  for (int y = area.top; y < area.top + area.height; ++y) {
    for (int x = area.left; x < area.left + area.width; ++x) {
      const std::uint32_t pixel = frame.at(x, y);
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * kFramePixelWidth + x) * 4];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
      out[3] = kOpaque;
    }
  }
}

}  // namespace

CanvasDisplay::CanvasDisplay(console::MachineClock& clock)
    : clock_(clock), start_(clock.now()), rgba_(kFramePixels * 4) {}

// The phases as far as they change what the screen shows: those it does not show stay at
// their shown half, so that their changes call for no redraw.
BlinkPhases CanvasDisplay::phasesShown(console::Micros now) const {
  const BlinkPhases phases = blinkPhasesAt((now - start_).count());
  return {!blinkUse_.cells || phases.blinkingCellsShown, !blinkUse_.cursor || phases.cursorShown};
}

void CanvasDisplay::present(const console::TextScreen& screen) {
  screen_ = screen;
  blinkUse_ = blinkUseOf(screen_);
  drawIfChanged(clock_.now());
}

void CanvasDisplay::finish(const console::TextScreen& screen) {
  // As the PC leaves the screen at the end, and the window too: the cursor shown again at the
  // print position.
  console::TextScreen last = screen;
  last.setCursorShown(true);
  present(last);
}

void CanvasDisplay::doChores(console::Micros now) {
  drawIfChanged(now);
}

void CanvasDisplay::drawIfChanged(console::Micros now) {
  const BlinkPhases phases = phasesShown(now);
  const auto next = nextBlinkChangeAfter((now - start_).count(), blinkUse_);
  nextBlinkChange_ = next ? start_ + console::Micros(*next) : console::Micros::max();
  // The console shows the screen after every operation, and many change nothing in sight.
  if (drawn_ && phases == drawnPhases_ && samePicture(screen_, drawnScreen_)) return;
  std::optional<PixelArea> changed = kWholeFrame;
  if (drawn_) {
    changed = renderChanges(drawnScreen_, drawnPhases_, screen_, phases, frame_);
  } else {
    renderScreen(screen_, phases, frame_);
  }
  drawnScreen_ = screen_;
  drawnPhases_ = phases;
  drawn_ = true;
  if (changed) show(*changed);
}

void CanvasDisplay::show(const PixelArea& area) {
  copyAsRgba(frame_, area, rgba_);
  page::drawFrame(rgba_.data(), kFramePixelWidth, kFramePixelHeight, area.left, area.top,
                  area.width, area.height);
  // The page around the canvas goes on in the colour of the frame's own border.
  const std::uint32_t surround = frame_.at(0, 0);
  if (!surroundColor_ || *surroundColor_ != surround) {
    surroundColor_ = surround;
    page::setSurroundColor(surround);
  }
}

}  // namespace platform
