#include "platform/web/canvas_display.h"

#include <algorithm>

#include "platform/web/page.h"

namespace platform {

namespace {

constexpr std::size_t kFramePixels =
    static_cast<std::size_t>(kFramePixelWidth) * static_cast<std::size_t>(kFramePixelHeight);
constexpr std::uint8_t kOpaque = 255;

// The smallest rectangle holding every pixel where two frames differ; empty when none does.
struct Rectangle {
  int left = kFramePixelWidth, top = kFramePixelHeight, right = 0, bottom = 0;
  bool empty() const { return right <= left; }
};

Rectangle changedArea(const PixelFrame& before, const PixelFrame& after) {
  Rectangle area;
  for (int y = 0; y < kFramePixelHeight; ++y) {
    for (int x = 0; x < kFramePixelWidth; ++x) {
      if (before.at(x, y) == after.at(x, y)) continue;
      area.left = std::min(area.left, x);
      area.right = std::max(area.right, x + 1);
      area.top = std::min(area.top, y);
      area.bottom = std::max(area.bottom, y + 1);
    }
  }
  return area;
}

void copyAsRgba(const PixelFrame& frame, const Rectangle& area, std::vector<std::uint8_t>& rgba) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const std::uint32_t pixel = frame.at(x, y);
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * kFramePixelWidth + x) * 4];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
      out[3] = kOpaque;
    }
  }
}

// Whether two screens look alike: the same cells, cursor and border.
bool looksAlike(const console::TextScreen& a, const console::TextScreen& b) {
  if (a.borderColor() != b.borderColor() || a.lineWidth() != b.lineWidth() ||
      a.cursorShown() != b.cursorShown() || a.cursorRow() != b.cursorRow() ||
      a.cursorColumn() != b.cursorColumn() || a.pendingWrap() != b.pendingWrap()) {
    return false;
  }
  for (int row = 1; row <= console::TextScreen::screenRows; ++row) {
    for (int column = 1; column <= console::TextScreen::maxColumns; ++column) {
      if (a.cell(row, column) != b.cell(row, column)) return false;
    }
  }
  return true;
}

}  // namespace

CanvasDisplay::CanvasDisplay(console::MachineClock& clock)
    : clock_(clock), start_(clock.now()), rgba_(kFramePixels * 4) {}

BlinkPhases CanvasDisplay::phasesAt(console::Micros now) const {
  return blinkPhasesAt((now - start_).count());
}

void CanvasDisplay::present(const console::TextScreen& screen) {
  const console::Micros now = clock_.now();
  // The console shows the screen after every operation, and many change nothing in sight.
  if (drawnOnce_ && phasesAt(now) == phases_ && looksAlike(screen, screen_)) return;
  screen_ = screen;
  blinkUse_ = blinkUseOf(screen_);
  draw(now);
}

void CanvasDisplay::finish(const console::TextScreen& screen) {
  present(screen);
}

console::Micros CanvasDisplay::nextChoreAt() {
  return nextRedrawAt_;
}

void CanvasDisplay::doChores(console::Micros now) {
  if (phasesAt(now) != phases_) {
    draw(now);
  } else {
    planRedraw(now);
  }
}

// The next blink that changes the picture; none while nothing on the screen blinks.
void CanvasDisplay::planRedraw(console::Micros now) {
  const auto next = nextBlinkChangeAfter((now - start_).count(), blinkUse_);
  nextRedrawAt_ = next ? start_ + console::Micros(*next) : console::Micros::max();
}

void CanvasDisplay::draw(console::Micros now) {
  phases_ = phasesAt(now);
  planRedraw(now);
  renderScreen(screen_, phases_, frame_);
  Rectangle area;
  if (drawnOnce_) {
    area = changedArea(shown_, frame_);
  } else {
    area = {0, 0, kFramePixelWidth, kFramePixelHeight};
    drawnOnce_ = true;
  }
  if (!area.empty()) {
    copyAsRgba(frame_, area, rgba_);
    page::drawFrame(rgba_.data(), kFramePixelWidth, kFramePixelHeight, area.left, area.top,
                    area.right - area.left, area.bottom - area.top);
    std::swap(shown_, frame_);
  }
  // The page around the canvas goes on in the colour of the frame's own border.
  const std::uint32_t surround = shown_.at(0, 0);
  if (!surroundColor_ || *surroundColor_ != surround) {
    surroundColor_ = surround;
    page::setSurroundColor(surround);
  }
}

}  // namespace platform
