/*
 * Fits the frame to a window by integer division, scale first, then the margins.
 */
#include "platform/window/window_layout.h"

#include <algorithm>

#include "platform/pixels/screen_pixels.h"

namespace platform {

int fittingScale(int width, int height) {
  // The tighter side decides; a window smaller than the frame gives 0, raised to 1.
  return std::max(1, std::min(width / kFramePixelWidth, height / kFramePixelHeight));
}

WindowLayout layoutFor(int windowWidth, int windowHeight) {
  WindowLayout layout;
  layout.scale = fittingScale(windowWidth, windowHeight);
  layout.left = (windowWidth - layout.scale * kFramePixelWidth) / 2;
  layout.top = (windowHeight - layout.scale * kFramePixelHeight) / 2;
  return layout;
}

}  // namespace platform
