// The frame in a Wayland window without a 3D driver: buffers of memory shared with the
// compositor (wl_shm), into which the frame is scaled on the CPU, each sent with only what
// changed marked as damaged. SDL's Wayland driver makes the window; this only fills its
// surface. Its objects take their events on a queue of their own, read when it paints.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "platform/sdl/sdl_library.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/wayland_library.h"
#include "platform/window/window_canvas.h"

namespace platform {

class WaylandCanvas : public WindowCanvas {
 public:
  // Fills `window`, which SDL's Wayland driver made; both outlive this object. Throws
  // std::runtime_error, with the reason in Italian, when the window is not SDL's Wayland
  // window or the compositor offers no shared memory.
  static std::unique_ptr<WaylandCanvas> create(SdlLibrary& sdl, SDL_Window* window);
  ~WaylandCanvas() override;
  WaylandCanvas(const WaylandCanvas&) = delete;
  WaylandCanvas& operator=(const WaylandCanvas&) = delete;

  bool paint(const PixelFrame& frame, const PixelArea& area, bool whole, WindowFit fit) override;

 private:
  // A buffer the size of the window, in memory shared with the compositor.
  struct Buffer {
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t bytes = 0;
    WindowPixels pixels;
    bool held = false;  // by the compositor, from its commit to its release
    // What later buffers changed since this one was last drawn; the whole of it when new.
    WindowRect stale;
  };
  static const wl_buffer_listener kBufferListener;
  static const wl_registry_listener kRegistryListener;

  WaylandCanvas(SdlLibrary& sdl, SDL_Window* window) : sdl_(sdl), window_(window) {}
  void findSharedMemory();
  Buffer* freeBuffer(int width, int height);
  std::unique_ptr<Buffer> newBuffer(int width, int height);
  void destroy(Buffer& buffer);
  void bringUpToDate(Buffer& buffer);
  void send(Buffer& buffer, const WindowRect& damage);

  SdlLibrary& sdl_;
  SDL_Window* window_;
  std::unique_ptr<WaylandLibrary> wayland_;
  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_display* displayOnQueue_ = nullptr;  // the display's wrapper whose requests use queue_
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* lastSent_ = nullptr;
  FrameScaler scaler_;
};

}  // namespace platform
