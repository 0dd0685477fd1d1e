// The frame in the window surface SDL hands out: on X11 an image in memory shared with the X
// server (no 3D driver, no threads of its own), into which the frame is scaled on the CPU and
// of which only what changed is sent; elsewhere whatever SDL makes of it.
#pragma once

#include <SDL2/SDL.h>

#include "platform/sdl/sdl_library.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/window_canvas.h"

namespace platform {

class SurfaceCanvas : public WindowCanvas {
 public:
  // Draws into `window`'s surface; both outlive this object.
  SurfaceCanvas(SdlLibrary& sdl, SDL_Window* window) : sdl_(sdl), window_(window) {}

  bool paint(const PixelFrame& frame, const PixelArea& area, bool whole, WindowFit fit) override;

 private:
  SdlLibrary& sdl_;
  SDL_Window* window_;
  FrameScaler scaler_;
  const SDL_PixelFormat* format_ = nullptr;  // the surface format the scaler's colours are for
};

}  // namespace platform
