/*
 * Keeps a picture of the latest screen and sends the page only the rectangle that changed. New
 * screens and due blinks both end in drawIfChanged, which paints into frame_, converts that area
 * to bytes in rgba_ and hands it to the page.
 */
#include "platform/web/canvas_display.h"

#include "platform/web/page.h"

namespace platform {

namespace {

constexpr std::size_t kFramePixels =
    static_cast<std::size_t>(kFramePixelWidth) * static_cast<std::size_t>(kFramePixelHeight);
constexpr std::uint8_t kOpaque = 255;

// Writes only the area's bytes; the others keep what earlier draws left, so rgba stays a whole
// frame. Pixel (2, 1) starts at byte (kFramePixelWidth + 2) * 4.
void copyAsRgba(const PixelFrame& frame, const PixelArea& area, std::vector<std::uint8_t>& rgba) {
  for (int y = area.top; y < area.top + area.height; ++y) {
    for (int x = area.left; x < area.left + area.width; ++x) {
      const std::uint32_t pixel = frame.at(x, y);
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * kFramePixelWidth + x) * 4];
      // A pixel of 0xAA5500 becomes the bytes 170, 85, 0, 255.
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
      out[3] = kOpaque;
    }
  }
}

}  // namespace

CanvasDisplay::CanvasDisplay(console::MachineClock& clock)
    : clock_(clock), shown_(clock.now()), rgba_(kFramePixels * 4) {
  page::setFrameLayout(kFramePixelWidth, kFramePixelHeight, kBorderPixelsX, kBorderPixelsY,
                       kGridPixelWidth, kGridPixelHeight);
}

void CanvasDisplay::present(const console::TextScreen& screen) {
  shown_.show(screen);
  drawIfChanged(clock_.now());
}

void CanvasDisplay::finish(const console::TextScreen& screen) {
  shown_.showLast(screen);
  drawIfChanged(clock_.now());
}

console::Micros CanvasDisplay::nextChoreAt() {
  // With no blink ahead the answer is Micros::max(), which PageWaits takes as no chore to wake
  // for.
  return shown_.nextChange().value_or(console::Micros::max());
}

void CanvasDisplay::doChores(console::Micros now) {
  drawIfChanged(now);
}

void CanvasDisplay::drawIfChanged(console::Micros now) {
  if (const auto changed = shown_.paintAt(now, frame_)) show(*changed);
}

void CanvasDisplay::show(const PixelArea& area) {
  copyAsRgba(frame_, area, rgba_);
  page::drawFrame(rgba_.data(), kFramePixelWidth, kFramePixelHeight, area.left, area.top,
                  area.width, area.height);
  // The page around the canvas goes on in the colour of the frame's own border.
  const std::uint32_t surround = frame_.at(0, 0);
  // Empty until the first draw, which therefore sets the colour; later draws call the page only
  // when it differs.
  if (!surroundColor_ || *surroundColor_ != surround) {
    surroundColor_ = surround;
    page::setSurroundColor(surround);
  }
}

}  // namespace platform
