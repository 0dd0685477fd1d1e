/*
 * Draws the window through up to three shared-memory buffers that take turns. create() borrows
 * SDL's display and surface and binds wl_shm; each paint() then lays out the frame, picks a buffer
 * the compositor does not hold, copies in what that buffer missed, scales the frame over it and
 * commits it. Buffer::held says which buffers must not be written, while Buffer::stale and
 * lastSent_ say what an older one must catch up on. Release events are dispatched in freeBuffer(),
 * so a held buffer becomes free there.
 */
#include "platform/window/wayland_canvas.h"

#include <SDL2/SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

// Enough for the compositor to hold one buffer while the next is drawn, and one more while it
// is slow to give the last one back.
constexpr std::size_t kMostBuffers = 3;

// The library's calls take wl_proxy, which its typed objects are underneath; going through void*
// allows the cast between unrelated types.
wl_proxy* proxy(void* object) {
  return static_cast<wl_proxy*>(object);
}

}  // namespace

const wl_buffer_listener WaylandCanvas::kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; },
};

const wl_registry_listener WaylandCanvas::kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t) {
      auto* canvas = static_cast<WaylandCanvas*>(data);
      // The registry announces each global in turn; the first wl_shm is bound and the others are
      // passed over.
      if (canvas->shm_ != nullptr || std::strcmp(interface, "wl_shm") != 0) return;
      const WaylandLibrary& wl = *canvas->wayland_;
      canvas->shm_ = static_cast<wl_shm*>(static_cast<void*>(
          wl.proxy_marshal_constructor_versioned(proxy(registry), WL_REGISTRY_BIND, wl.shmInterface,
                                                 1, name, wl.shmInterface->name, 1, nullptr)));
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

std::unique_ptr<WaylandCanvas> WaylandCanvas::create(SdlLibrary& sdl, SDL_Window* window) {
  // SDL's header of the window systems' own objects brings in Xlib's, whose macros no other
  // part of the program wants: the one call that needs it is looked up here.
  const auto getWindowWMInfo =
      reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(sdl.function("SDL_GetWindowWMInfo"));
  SDL_SysWMinfo info;
  // SDL reads the version to know which layout of the structure the caller has, so it is filled in
  // before the call.
  SDL_VERSION(&info.version);
  if (getWindowWMInfo == nullptr || getWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_WAYLAND) {
    throw std::runtime_error("SDL non dice quale superficie Wayland ha la finestra");
  }
  // Owned from here on, so that a throw further down runs the destructor on whatever has been set
  // up.
  std::unique_ptr<WaylandCanvas> canvas(new WaylandCanvas(sdl, window));
  canvas->wayland_ = WaylandLibrary::load();
  if (canvas->wayland_ == nullptr) {
    throw std::runtime_error("la libreria di Wayland (libwayland-client.so.0) non si carica");
  }
  // Both still belong to SDL: the destructor leaves them alone.
  canvas->display_ = info.info.wl.display;
  canvas->surface_ = info.info.wl.surface;
  canvas->findSharedMemory();
  return canvas;
}

// The compositor's shared memory, asked for on a queue of the canvas's own, so that its
// events never go through SDL's.
void WaylandCanvas::findSharedMemory() {
  const WaylandLibrary& wl = *wayland_;
  queue_ = wl.display_create_queue(display_);
  if (queue_ == nullptr) throw std::runtime_error("Wayland non dà una coda di eventi");
  displayOnQueue_ = static_cast<wl_display*>(wl.proxy_create_wrapper(display_));
  if (displayOnQueue_ == nullptr) throw std::runtime_error("Wayland non dà una coda di eventi");
  // The queue is set before the first request, because a new object inherits the queue of the one
  // that made it: registry, wl_shm, pools and buffers all end up on queue_.
  wl.proxy_set_queue(proxy(displayOnQueue_), queue_);
  registry_ = static_cast<wl_registry*>(static_cast<void*>(wl.proxy_marshal_constructor(
      proxy(displayOnQueue_), WL_DISPLAY_GET_REGISTRY, wl.registryInterface, nullptr)));
  if (registry_ != nullptr) {
    wl.proxy_add_listener(
        proxy(registry_),
        reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&kRegistryListener)),
        this);
    // Returns after the compositor has answered everything sent so far, so the listener has seen
    // the globals and shm_ is set if there is one.
    wl.display_roundtrip_queue(display_, queue_);
  }
  if (shm_ == nullptr) {
    throw std::runtime_error("il compositor Wayland non offre memoria condivisa (wl_shm)");
  }
}

WaylandCanvas::~WaylandCanvas() {
  // Without the library nothing else was made: create() loads it first.
  if (wayland_ == nullptr) return;
  const WaylandLibrary& wl = *wayland_;
  // Objects go before the queue their events arrive on. Each pointer is tested because
  // findSharedMemory() may have thrown halfway.
  for (const auto& buffer : buffers_) destroy(*buffer);
  if (shm_ != nullptr) wl.proxy_destroy(proxy(shm_));
  if (registry_ != nullptr) wl.proxy_destroy(proxy(registry_));
  if (displayOnQueue_ != nullptr) wl.proxy_wrapper_destroy(displayOnQueue_);
  if (queue_ != nullptr) wl.event_queue_destroy(queue_);
}

bool WaylandCanvas::paint(const PixelFrame& frame, const PixelArea& area, bool wholeAsked,
                          WindowFit fit) {
  int width = 0, height = 0;
  sdl_.GetWindowSize(window_, &width, &height);
  if (width <= 0 || height <= 0) return false;
  // A new layout (a new size, full screen) paints everything afresh.
  const bool whole = scaler_.layOut(width, height, fit) || wholeAsked;
  Buffer* buffer = freeBuffer(width, height);
  if (buffer == nullptr) return false;
  if (!whole && buffer->stale == WindowRect{0, 0, width, height} && lastSent_ == nullptr) {
    return false;  // a new buffer and nothing to take the rest of the window from
  }
  const PixelArea drawn = whole ? kWholeFrame : area;
  if (whole) {
    scaler_.paintMargins(frame.at(0, 0), buffer->pixels);
    // Every pixel is about to be drawn, so there is nothing to copy from the last buffer.
    buffer->stale = {};
  } else {
    bringUpToDate(*buffer);
  }
  scaler_.paintArea(frame, drawn, buffer->pixels);
  send(*buffer, whole ? WindowRect{0, 0, width, height} : scaler_.rectOf(drawn));
  return true;
}

// Finds a buffer the compositor does not hold, making the first two as needed and a third only if
// a round trip frees neither. Gives nullptr when all three are held or a new one cannot be made,
// and paint() then returns false.
WaylandCanvas::Buffer* WaylandCanvas::freeBuffer(int width, int height) {
  const WaylandLibrary& wl = *wayland_;
  // Buffers of another size are of no more use.
  std::erase_if(buffers_, [&](const std::unique_ptr<Buffer>& buffer) {
    if (buffer->pixels.width == width && buffer->pixels.height == height) return false;
    // Cleared before the buffer goes, so that bringUpToDate() cannot copy from unmapped memory.
    if (lastSent_ == buffer.get()) lastSent_ = nullptr;
    destroy(*buffer);
    return true;
  });
  const auto released = [&]() -> Buffer* {
    // Runs the release events already read into the queue, without waiting for more.
    wl.display_dispatch_queue_pending(display_, queue_);
    for (const auto& buffer : buffers_) {
      if (!buffer->held) return buffer.get();
    }
    return nullptr;
  };
  if (Buffer* buffer = released()) return buffer;
  if (buffers_.size() < 2) {
    if (auto buffer = newBuffer(width, height))
      return buffers_.emplace_back(std::move(buffer)).get();
    return nullptr;
  }
  // The compositor gives a buffer back once it has taken the next; after a round trip it has.
  wl.display_roundtrip_queue(display_, queue_);
  if (Buffer* buffer = released()) return buffer;
  if (buffers_.size() < kMostBuffers) {
    if (auto buffer = newBuffer(width, height))
      return buffers_.emplace_back(std::move(buffer)).get();
  }
  return nullptr;
}

std::unique_ptr<WaylandCanvas::Buffer> WaylandCanvas::newBuffer(int width, int height) {
  const WaylandLibrary& wl = *wayland_;
  auto buffer = std::make_unique<Buffer>();
  // Four bytes a pixel, with no padding between rows: 800 by 600 gives a stride of 3200 and
  // 1920000 bytes.
  const int stride = width * 4;
  buffer->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = ::memfd_create("numerandia-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // A new memory file is empty; it needs its full length before the mapping can be touched.
  if (::ftruncate(fd, static_cast<off_t>(buffer->bytes)) != 0) {
    ::close(fd);
    return nullptr;
  }
  buffer->memory = ::mmap(nullptr, buffer->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (buffer->memory == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  wl_proxy* pool =
      wl.proxy_marshal_constructor(proxy(shm_), WL_SHM_CREATE_POOL, wl.shm_poolInterface, nullptr,
                                   fd, static_cast<std::int32_t>(buffer->bytes));
  ::close(fd);  // the compositor has its own once the request is sent
  if (pool != nullptr) {
    buffer->buffer = static_cast<wl_buffer*>(static_cast<void*>(
        wl.proxy_marshal_constructor(pool, WL_SHM_POOL_CREATE_BUFFER, wl.bufferInterface, nullptr,
                                     0, width, height, stride, WL_SHM_FORMAT_XRGB8888)));
    // The buffer keeps the pool's memory alive at the compositor, so the pool can go at once.
    wl.proxy_marshal(pool, WL_SHM_POOL_DESTROY);
    wl.proxy_destroy(pool);
  }
  // Buffer has no destructor that unmaps, so a failure here has to do it.
  if (buffer->buffer == nullptr) {
    ::munmap(buffer->memory, buffer->bytes);
    return nullptr;
  }
  // The listener keeps the Buffer's address, which stays the same when the vector of pointers
  // grows.
  wl.proxy_add_listener(
      proxy(buffer->buffer),
      reinterpret_cast<void (**)(void)>(const_cast<wl_buffer_listener*>(&kBufferListener)),
      buffer.get());
  buffer->pixels = {static_cast<std::uint8_t*>(buffer->memory), stride, width, height, 4};
  // Wholly stale, so a partial paint first copies the entire last image into it.
  buffer->stale = {0, 0, width, height};
  return buffer;
}

void WaylandCanvas::destroy(Buffer& buffer) {
  const WaylandLibrary& wl = *wayland_;
  if (buffer.buffer != nullptr) {
    wl.proxy_marshal(proxy(buffer.buffer), WL_BUFFER_DESTROY);
    wl.proxy_destroy(proxy(buffer.buffer));
    buffer.buffer = nullptr;
  }
  if (buffer.memory != nullptr) ::munmap(buffer.memory, buffer.bytes);
  buffer.memory = nullptr;
}

// Takes what the buffers sent after this one changed from the last one sent.
void WaylandCanvas::bringUpToDate(Buffer& buffer) {
  // The last buffer sent is already complete, since send() marks only the others stale.
  if (buffer.stale.empty() || lastSent_ == nullptr || lastSent_ == &buffer) return;
  const WindowRect& stale = buffer.stale;
  const auto rowBytes = static_cast<std::size_t>(stale.width) * 4;
  // Copies just the stale rectangle, row by row. With a pitch of 3200 and a stale area at 10,20 of
  // 30 by 40, the first row starts at byte 64040 and each of the 40 rows copies 120 bytes.
  for (int row = stale.y; row < stale.y + stale.height; ++row) {
    const auto offset =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(buffer.pixels.pitch) +
        static_cast<std::size_t>(stale.x) * 4;
    std::memcpy(buffer.pixels.pixels + offset, lastSent_->pixels.pixels + offset, rowBytes);
  }
  buffer.stale = {};
}

void WaylandCanvas::send(Buffer& buffer, const WindowRect& damage) {
  const WaylandLibrary& wl = *wayland_;
  // Attach and damage stay pending until the commit applies them together, so the commit comes
  // last.
  wl.proxy_marshal(proxy(surface_), WL_SURFACE_ATTACH, buffer.buffer, 0, 0);
  wl.proxy_marshal(proxy(surface_), WL_SURFACE_DAMAGE, damage.x, damage.y, damage.width,
                   damage.height);
  wl.proxy_marshal(proxy(surface_), WL_SURFACE_COMMIT);
  // Requests gather in the client's own memory until they are flushed to the compositor.
  wl.display_flush(display_);
  buffer.held = true;
  for (const auto& other : buffers_) {
    // The other buffers lack this change. Areas add up over several sends until the buffer is
    // drawn again.
    if (other.get() != &buffer) other->stale = unite(other->stale, damage);
  }
  lastSent_ = &buffer;
}

}  // namespace platform
