/*
 * Asks SDL for the window's surface on each paint, lays the frame out for its size, scales the
 * pixels in and sends either the whole window or one rectangle. The scaler keeps its layout and
 * colour mapping between calls, so paint() brings both up to date before it draws.
 */
#include "platform/window/surface_canvas.h"

namespace platform {

namespace {

// Locks a surface for writing its pixels, where SDL wants that.
class SurfaceLock {
 public:
  SurfaceLock(SdlLibrary& sdl, SDL_Surface& surface) : sdl_(sdl), surface_(surface) {
    // True only if a lock was needed and taken, so the destructor unlocks just what was locked.
    locked_ = SDL_MUSTLOCK(&surface) && sdl.LockSurface(&surface) == 0;
  }
  ~SurfaceLock() {
    if (locked_) sdl_.UnlockSurface(&surface_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

 private:
  SdlLibrary& sdl_;
  SDL_Surface& surface_;
  bool locked_ = false;
};

}  // namespace

bool SurfaceCanvas::paint(const PixelFrame& frame, const PixelArea& area, bool wholeAsked,
                          WindowFit fit) {
  SDL_Surface* surface = sdl_.GetWindowSurface(window_);
  if (surface == nullptr) return false;
  if (format_ != surface->format) {
    format_ = surface->format;
    // Each cast keeps the low byte of the shifted colour: 0x102030 reaches MapRGB as 0x10, 0x20
    // and 0x30.
    scaler_.setColorValue([this](std::uint32_t rgb) {
      return sdl_.MapRGB(format_, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                         static_cast<Uint8>(rgb));
    });
  }
  // A new layout (a new size, full screen) paints everything afresh.
  const bool whole = scaler_.layOut(surface->w, surface->h, fit) || wholeAsked;
  const PixelArea drawn = whole ? kWholeFrame : area;
  {
    const SurfaceLock lock(sdl_, *surface);
    const WindowPixels pixels{static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
                              surface->w, surface->h, surface->format->BytesPerPixel};
    if (whole) scaler_.paintMargins(frame.at(0, 0), pixels);
    scaler_.paintArea(frame, drawn, pixels);
  }
  if (whole) return sdl_.UpdateWindowSurface(window_) == 0;
  const WindowRect changed = scaler_.rectOf(drawn);
  // An area that covers no pixel of the window has nothing to send and counts as painted.
  if (changed.empty()) return true;
  const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
  return sdl_.UpdateWindowSurfaceRects(window_, &rect, 1) == 0;
}

}  // namespace platform
