/*
 * Scales by lookup: layOut turns a window size and fit into tables of where each frame column and
 * row begins in the window, and rectOf and paintArea both read them, so the rectangle reported
 * matches the pixels written. The constructor lays out once, so the tables are filled before the
 * first call. After a resize, layOut has to run before painting. Area and margin colours both pass
 * through valueOf, which remembers conversions until setColorValue replaces the function.
 */
#include "platform/window/frame_scaler.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Without overlap the size comes out as zero, not negative. With x = -10 and width = 30 in a
// window 100 wide, the result is x = 0 and width = 20.
WindowRect clipped(const WindowRect& rect, int width, int height) {
  const int left = std::max(rect.x, 0);
  const int top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, width);
  const int bottom = std::min(rect.y + rect.height, height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

std::uint8_t* pixelAt(const WindowPixels& window, int x, int y) {
  return window.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(window.pitch) +
         static_cast<std::size_t>(x) * static_cast<std::size_t>(window.bytesPerPixel);
}

}  // namespace

WindowRect unite(const WindowRect& a, const WindowRect& b) {
  // An empty rectangle is left out altogether, so that its position cannot stretch the result.
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

FrameScaler::FrameScaler() : colorValue_([](std::uint32_t rgb) { return rgb; }) {
  layOut(kFramePixelWidth, kFramePixelHeight, WindowFit::wholeFrame);
}

void FrameScaler::setColorValue(ColorValue value) {
  colorValue_ = std::move(value);
  // The remembered values came from the former function and would be wrong under the new one.
  values_.clear();
}

bool FrameScaler::layOut(int width, int height, WindowFit fit) {
  const WindowLayout layout = layoutFor(width, height, fit);
  // The window size counts even when the layout stays equal, because rectOf clips to it.
  const bool changed = !(layout == layout_) || columnStarts_.empty() || width != windowWidth_ ||
                       height != windowHeight_;
  if (!changed) return false;
  layout_ = layout;
  windowWidth_ = width;
  windowHeight_ = height;
  // The extra entry gives the last column an end: column x covers columnStarts_[x] up to but
  // excluding columnStarts_[x + 1]. With starts 10, 12, 15, column 0 fills window columns 10 and
  // 11, and column 1 fills 12 to 14.
  columnStarts_.resize(kFramePixelWidth + 1);
  for (int x = 0; x <= kFramePixelWidth; ++x) columnStarts_[x] = layout_.firstColumnOf(x);
  rowStarts_.resize(kFramePixelHeight + 1);
  for (int y = 0; y <= kFramePixelHeight; ++y) rowStarts_[y] = layout_.firstRowOf(y);
  return true;
}

WindowRect FrameScaler::rectOf(const PixelArea& area) const {
  const int left = columnStarts_[area.left];
  const int top = rowStarts_[area.top];
  return clipped({left, top, columnStarts_[area.left + area.width] - left,
                  rowStarts_[area.top + area.height] - top},
                 windowWidth_, windowHeight_);
}

void FrameScaler::paintArea(const PixelFrame& frame, const PixelArea& area,
                            const WindowPixels& window) {
  const int bytesPerPixel = window.bytesPerPixel;
  // The window columns that show the area, as far as they are in the window.
  const int first = std::max(columnStarts_[area.left], 0);
  // The limit is the size of the memory passed in, not the size last laid out, so a smaller buffer
  // is not overrun.
  const int end = std::min(columnStarts_[area.left + area.width], window.width);
  if (first >= end) return;
  const auto rowBytes = static_cast<std::size_t>((end - first) * bytesPerPixel);
  rowBuffer_.resize(rowBytes);
  // One window row of each frame row, then copied into every window row that shows it.
  for (int y = area.top; y < area.top + area.height; ++y) {
    const int top = std::max(rowStarts_[y], 0);
    const int bottom = std::min(rowStarts_[y + 1], window.height);
    if (top >= bottom) continue;
    std::uint8_t* out = rowBuffer_.data();
    for (int x = area.left; x < area.left + area.width; ++x) {
      // Clipped to the same bounds as the buffer, neighbouring columns join without gaps; one
      // outside the window writes nothing.
      const int from = std::max(columnStarts_[x], first);
      const int to = std::min(columnStarts_[x + 1], end);
      const std::uint32_t value = valueOf(frame.at(x, y));
      for (int column = from; column < to; ++column, out += bytesPerPixel) {
        std::memcpy(out, &value, static_cast<std::size_t>(bytesPerPixel));
      }
    }
    for (int row = top; row < bottom; ++row) {
      std::memcpy(pixelAt(window, first, row), rowBuffer_.data(), rowBytes);
    }
  }
}

void FrameScaler::paintMargins(std::uint32_t rgb, const WindowPixels& window) {
  const std::uint32_t value = valueOf(rgb);
  const int left = layout_.left;
  const int top = layout_.top;
  const int right = left + layout_.width;
  const int bottom = top + layout_.height;
  // The side strips span only the frame's rows, as the corners belong to the strips above and
  // below. Where the frame overhangs the window, a strip's size is negative and clipping empties
  // it.
  const WindowRect margins[] = {
      {0, 0, window.width, top},                           // above
      {0, bottom, window.width, window.height - bottom},   // below
      {0, top, left, layout_.height},                      // left
      {right, top, window.width - right, layout_.height},  // right
  };
  for (const WindowRect& margin : margins) {
    const WindowRect inside = clipped(margin, window.width, window.height);
    if (inside.empty()) continue;
    for (int row = inside.y; row < inside.y + inside.height; ++row) {
      std::uint8_t* out = pixelAt(window, inside.x, row);
      for (int column = 0; column < inside.width; ++column, out += window.bytesPerPixel) {
        std::memcpy(out, &value, static_cast<std::size_t>(window.bytesPerPixel));
      }
    }
  }
}

// Runs for every frame pixel painted, so a short linear search replaces most calls through
// colorValue_.
std::uint32_t FrameScaler::valueOf(std::uint32_t rgb) {
  for (const auto& [known, value] : values_) {
    if (known == rgb) return value;
  }
  const std::uint32_t value = colorValue_(rgb);
  values_.emplace_back(rgb, value);
  return value;
}

}  // namespace platform
