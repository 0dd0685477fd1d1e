// Writes the frame of the PC's screen, scaled as its window layout says, into a window's own
// pixel memory: each window pixel the frame pixel under its centre (nearest neighbour), the
// window beyond the frame in the border colour. The CPU's share of a window system that takes
// pixels as they are (X11's shared memory, Wayland's shared-memory buffers).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pixels/screen_pixels.h"
#include "platform/window/window_layout.h"

namespace platform {

// A window's pixel memory: `height` rows of `width` pixels of `bytesPerPixel` bytes (2 to 4),
// the rows `pitch` bytes apart.
struct WindowPixels {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;
};

// A rectangle of window pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The smallest rectangle holding both.
WindowRect unite(const WindowRect& a, const WindowRect& b);

class FrameScaler {
 public:
  // The window's value of a colour 0xRRGGBB (the low bytesPerPixel bytes of it are written).
  using ColorValue = std::function<std::uint32_t(std::uint32_t rgb)>;
  // Takes the colours as they are (0xRRGGBB in native 32-bit words) until told otherwise.
  FrameScaler();

  // The window's colour values from now on.
  void setColorValue(ColorValue value);
  // Lays the frame out for a window of `width` x `height` fitted as `fit`; true when that
  // changed the layout.
  bool layOut(int width, int height, WindowFit fit);
  const WindowLayout& layout() const { return layout_; }

  // The part of the window that shows `area` of the frame.
  WindowRect rectOf(const PixelArea& area) const;
  // Writes `area` of `frame` into `window`, laid out as last said.
  void paintArea(const PixelFrame& frame, const PixelArea& area, const WindowPixels& window);
  // Fills the window beyond the frame with the colour `rgb`.
  void paintMargins(std::uint32_t rgb, const WindowPixels& window);

 private:
  std::uint32_t valueOf(std::uint32_t rgb);

  WindowLayout layout_;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  // The first window column and row of each frame column and row, and one past the last.
  std::vector<int> columnStarts_;
  std::vector<int> rowStarts_;
  ColorValue colorValue_;
  // The value of each of the last colours asked for (the frame has 16 at most).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> values_;
  std::vector<std::uint8_t> rowBuffer_;
};

}  // namespace platform
