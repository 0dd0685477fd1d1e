// Where the frame of the PC's screen goes in a window of a given size: scaled by the largest
// whole number that fits (at least 1), centred, the rest of the window in the border colour.
#pragma once

namespace platform {

struct WindowLayout {
  int scale = 1;
  int left = 0;  // the frame's top left corner in the window; negative when it does not fit
  int top = 0;
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

WindowLayout layoutFor(int windowWidth, int windowHeight);

// The largest whole-number scale at which the frame fits in `width` x `height` (at least 1).
int fittingScale(int width, int height);

}  // namespace platform
