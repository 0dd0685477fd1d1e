// What puts the frame of the PC's screen into a window: the window system's own surface where
// SDL hands one out (X11: shared memory, no 3D driver), or SDL's renderer where it does not
// (Wayland: OpenGL through EGL). Both lay the frame out as window_layout.h says.
#pragma once

#include "platform/pixels/screen_pixels.h"
#include "platform/window/window_layout.h"

namespace platform {

class WindowCanvas {
 public:
  virtual ~WindowCanvas() = default;

  // Puts `area` of `frame` into the window laid out for `fit`, or the whole window (the rest
  // of it in the frame's border colour) when `whole`; returns once the window system has it.
  // False when the window has nothing to draw on now (it asks for a repaint later).
  virtual bool paint(const PixelFrame& frame, const PixelArea& area, bool whole, WindowFit fit) = 0;
};

}  // namespace platform
