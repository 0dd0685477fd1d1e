// Where the frame of the PC's screen goes in a window of a given size, and which frame pixel
// each window pixel shows: the frame scaled to a rectangle centred in the window, every window
// pixel showing the frame pixel under its centre (nearest neighbour: never smoothed), the rest
// of the window in the border colour.
#pragma once

namespace platform {

// How the frame is fitted to the window.
enum class WindowFit {
  // An ordinary window: the whole frame, border included, at the largest whole-number scale
  // that fits (at least 1).
  wholeFrame,
  // Full screen or maximised: the PC's screen as large as it fits, the border cut where it
  // does not. A whole-number scale where that fills at least about 80 % of the height (or the
  // width, if that is the tighter), else the largest size that fits.
  fillScreen,
};

struct WindowLayout {
  // The scaled frame's rectangle in the window; it reaches beyond the window where the border
  // is cut.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  // The frame column that window column `x` shows; outside 0 .. kFramePixelWidth - 1 beside
  // the frame. Likewise for rows.
  int frameColumnAt(int x) const;
  int frameRowAt(int y) const;
  // The first window column that shows frame column `frameX` or one right of it; likewise for
  // rows. Frame column kFramePixelWidth gives the first column right of the frame.
  int firstColumnOf(int frameX) const;
  int firstRowOf(int frameY) const;
  // Whether each frame pixel is a square of whole window pixels.
  bool wholeScale() const;

  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

WindowLayout layoutFor(int windowWidth, int windowHeight, WindowFit fit);

// The largest whole-number scale at which the frame fits in `width` x `height` (at least 1).
int fittingScale(int width, int height);

}  // namespace platform
