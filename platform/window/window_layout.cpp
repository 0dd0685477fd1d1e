#include "platform/window/window_layout.h"

#include <algorithm>
#include <cstdint>

#include "platform/pixels/screen_pixels.h"

namespace platform {

namespace {

// Integer division rounded down and up, for numerators of either sign.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  return -floorDiv(-a, b);
}

// The pixel of a frame `framePixels` long scaled to `scaledPixels` whose area holds the centre
// of window pixel `offset` (counted from the scaled frame's start).
int framePixelAt(int offset, int framePixels, int scaledPixels) {
  return static_cast<int>(
      floorDiv((2 * std::int64_t{offset} + 1) * framePixels, 2 * std::int64_t{scaledPixels}));
}

// The first window pixel, from the scaled frame's start, whose centre lies in frame pixel
// `framePixel` or after it.
int firstPixelOf(int framePixel, int framePixels, int scaledPixels) {
  return static_cast<int>(ceilDiv(2 * std::int64_t{framePixel} * scaledPixels - framePixels,
                                  2 * std::int64_t{framePixels}));
}

WindowLayout centred(int windowWidth, int windowHeight, int width, int height) {
  return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

// The largest size of the frame at which its grid fits the window, whatever the scale.
WindowLayout gridFitted(int windowWidth, int windowHeight) {
  const std::int64_t w = windowWidth;
  const std::int64_t h = windowHeight;
  const bool widthTighter = w * kGridPixelHeight <= h * kGridPixelWidth;
  const auto rounded = [](std::int64_t numerator, std::int64_t denominator) {
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
  };
  if (widthTighter) {
    return centred(windowWidth, windowHeight, rounded(w * kFramePixelWidth, kGridPixelWidth),
                   rounded(w * kFramePixelHeight, kGridPixelWidth));
  }
  return centred(windowWidth, windowHeight, rounded(h * kFramePixelWidth, kGridPixelHeight),
                 rounded(h * kFramePixelHeight, kGridPixelHeight));
}

WindowLayout screenFilling(int windowWidth, int windowHeight) {
  const int wholeScale = std::min(windowWidth / kGridPixelWidth, windowHeight / kGridPixelHeight);
  // The whole scale, if it comes within 80 % of the largest fit along the tighter side.
  const bool nearlyFills =
      wholeScale >= 1 && (5 * wholeScale * kGridPixelWidth >= 4 * windowWidth ||
                          5 * wholeScale * kGridPixelHeight >= 4 * windowHeight);
  if (nearlyFills) {
    return centred(windowWidth, windowHeight, wholeScale * kFramePixelWidth,
                   wholeScale * kFramePixelHeight);
  }
  return gridFitted(windowWidth, windowHeight);
}

}  // namespace

int WindowLayout::frameColumnAt(int x) const {
  return framePixelAt(x - left, kFramePixelWidth, width);
}

int WindowLayout::frameRowAt(int y) const {
  return framePixelAt(y - top, kFramePixelHeight, height);
}

int WindowLayout::firstColumnOf(int frameX) const {
  return left + firstPixelOf(frameX, kFramePixelWidth, width);
}

int WindowLayout::firstRowOf(int frameY) const {
  return top + firstPixelOf(frameY, kFramePixelHeight, height);
}

bool WindowLayout::wholeScale() const {
  return width % kFramePixelWidth == 0 && height % kFramePixelHeight == 0 &&
         width / kFramePixelWidth == height / kFramePixelHeight;
}

int fittingScale(int width, int height) {
  // The tighter side decides; a window smaller than the frame gives 0, raised to 1.
  return std::max(1, std::min(width / kFramePixelWidth, height / kFramePixelHeight));
}

WindowLayout layoutFor(int windowWidth, int windowHeight, WindowFit fit) {
  if (fit == WindowFit::fillScreen && windowWidth > 0 && windowHeight > 0) {
    return screenFilling(windowWidth, windowHeight);
  }
  const int scale = fittingScale(windowWidth, windowHeight);
  return centred(windowWidth, windowHeight, scale * kFramePixelWidth, scale * kFramePixelHeight);
}

}  // namespace platform
