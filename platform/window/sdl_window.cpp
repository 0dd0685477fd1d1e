#include "platform/window/sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/pixels/icon_picture.h"
#include "platform/process_signals_blocked.h"

namespace platform {

namespace {

std::runtime_error sdlFailure(SdlLibrary& sdl, const std::string& what) {
  return std::runtime_error(what + " (" + sdl.GetError() + ")");
}

// SDL's drivers that draw where nobody sees it, which it falls back to when it finds no
// display: a window there would be a game nobody can play.
bool invisibleDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool asksForRepaint(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

// The part of `rect` inside a surface of `width` x `height`; empty (w or h 0) when none.
SDL_Rect clipped(SDL_Rect rect, int width, int height) {
  const int left = std::max(rect.x, 0);
  const int top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.w, width);
  const int bottom = std::min(rect.y + rect.h, height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Locks a surface for writing its pixels, where SDL wants that.
class SurfaceLock {
 public:
  SurfaceLock(SdlLibrary& sdl, SDL_Surface& surface) : sdl_(sdl), surface_(surface) {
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

bool desktopNamed() {
  return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY");
}

std::unique_ptr<SdlWindow> SdlWindow::open(const char* title) {
  // A driver named in SDL_VIDEODRIVER is the user's choice; otherwise a desktop must be there.
  const bool driverChosen = variableSet("SDL_VIDEODRIVER");
  if (!driverChosen && !desktopNamed()) {
    throw std::runtime_error(
        "no desktop to open it on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  auto sdl = SdlLibrary::load();
  if (sdl == nullptr) throw std::runtime_error("the SDL 2 library could not be loaded");
  std::unique_ptr<SdlWindow> window(new SdlWindow(std::move(sdl)));
  window->create(title, driverChosen);
  return window;
}

SdlWindow::SdlWindow(std::unique_ptr<SdlLibrary> sdl) : sdl_(std::move(sdl)) {}

void SdlWindow::create(const char* title, bool anyDriver) {
  SdlLibrary& sdl = *sdl_;
  // The program's signals keep their usual meaning, and any thread SDL starts stays away
  // from them.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame goes to the window system as it is, pixel for pixel (shared memory on X11),
  // not through a 3D renderer that would recreate the window and start threads of its own.
  sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  {
    const ProcessSignalsBlocked blocked;
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlFailure(sdl, "no display to open on");
  }
  videoStarted_ = true;
  if (!anyDriver && invisibleDriver(sdl.GetCurrentVideoDriver())) {
    throw std::runtime_error("no display to open on (SDL found none it can show a window on)");
  }
  SDL_Rect usable{};
  const int scale =
      sdl.GetDisplayUsableBounds(0, &usable) == 0 ? fittingScale(usable.w, usable.h) : 1;
  window_ =
      sdl.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kFramePixelWidth * scale, kFramePixelHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) throw sdlFailure(sdl, "the window could not be opened");
  sdl.SetWindowMinimumSize(window_, kFramePixelWidth, kFramePixelHeight);
  setIcon();
  sdl.StartTextInput();
}

void SdlWindow::setIcon() {
  IconPicture icon = iconPicture();
  SDL_Surface* surface = sdl_->CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGB888);
  if (surface == nullptr) return;  // the window manager's own icon will do
  sdl_->SetWindowIcon(window_, surface);
  sdl_->FreeSurface(surface);
}

// A window once opened goes with the process, which the window system cleans up after. SDL's
// X11 code wakes its own event wait by sending an event to the window over a second connection,
// and the X server may take it after the window was destroyed; the error comes back when SDL
// closes that connection, after it has put Xlib's default handler back, which ends the program
// with status 1 instead of its own.
SdlWindow::~SdlWindow() {
  if (window_ != nullptr) return;
  if (videoStarted_) sdl_->QuitSubSystem(SDL_INIT_VIDEO);
  if (sdl_->WasInit(0) == 0) sdl_->Quit();
}

void SdlWindow::show(const PixelArea& area) {
  const bool whole = repaintDue_ || !anyShown_ || frame_.at(0, 0) != shownBorder_;
  paint(whole ? kWholeFrame : area, whole);
}

void SdlWindow::receiveEvents() {
  sdl_->PumpEvents();
}

std::optional<SDL_Event> SdlWindow::takeEvent() {
  SDL_Event event;
  if (sdl_->PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) {
    return std::nullopt;
  }
  if (asksForRepaint(event)) repaintDue_ = true;
  return event;
}

std::optional<SDL_Event> SdlWindow::waitForEvent(int timeoutMillis) {
  SDL_Event event;
  if (sdl_->WaitEventTimeout(&event, timeoutMillis) == 0) return std::nullopt;
  if (asksForRepaint(event)) repaintDue_ = true;
  return event;
}

void SdlWindow::repaintIfDue() {
  if (repaintDue_ && anyShown_) paint(kWholeFrame, true);
}

void SdlWindow::paint(const PixelArea& area, bool whole) {
  SDL_Surface* surface = sdl_->GetWindowSurface(window_);
  if (surface == nullptr) return;  // nothing to paint on now; the window asks again later
  layout_ = layoutFor(surface->w, surface->h);
  {
    const SurfaceLock lock(*sdl_, *surface);
    if (whole) paintMargins(*surface, frame_.at(0, 0));
    paintFrameArea(*surface, area);
  }
  if (whole) {
    sdl_->UpdateWindowSurface(window_);
  } else {
    const SDL_Rect inWindow =
        clipped({layout_.left + area.left * layout_.scale, layout_.top + area.top * layout_.scale,
                 area.width * layout_.scale, area.height * layout_.scale},
                surface->w, surface->h);
    if (inWindow.w > 0 && inWindow.h > 0) sdl_->UpdateWindowSurfaceRects(window_, &inWindow, 1);
  }
  shownBorder_ = frame_.at(0, 0);
  anyShown_ = true;
  repaintDue_ = false;
}

void SdlWindow::paintFrameArea(SDL_Surface& surface, const PixelArea& area) {
  const int scale = layout_.scale;
  const int bytesPerPixel = surface.format->BytesPerPixel;
  // One scaled row of the area, then copied into each of the `scale` rows it covers.
  const SDL_Rect span =
      clipped({layout_.left + area.left * scale, 0, area.width * scale, 1}, surface.w, 1);
  if (span.w == 0) return;
  rowBuffer_.resize(static_cast<std::size_t>(area.width * scale * bytesPerPixel));
  const auto skipped = static_cast<std::size_t>(span.x - (layout_.left + area.left * scale));
  for (int y = area.top; y < area.top + area.height; ++y) {
    std::uint8_t* out = rowBuffer_.data();
    for (int x = area.left; x < area.left + area.width; ++x) {
      const Uint32 value = surfaceColor(surface, frame_.at(x, y));
      for (int copy = 0; copy < scale; ++copy, out += bytesPerPixel) {
        std::memcpy(out, &value, static_cast<std::size_t>(bytesPerPixel));
      }
    }
    for (int copy = 0; copy < scale; ++copy) {
      const int row = layout_.top + y * scale + copy;
      if (row < 0 || row >= surface.h) continue;
      auto* target = static_cast<std::uint8_t*>(surface.pixels) +
                     static_cast<std::size_t>(row) * static_cast<std::size_t>(surface.pitch) +
                     static_cast<std::size_t>(span.x * bytesPerPixel);
      std::memcpy(target, rowBuffer_.data() + skipped * static_cast<std::size_t>(bytesPerPixel),
                  static_cast<std::size_t>(span.w * bytesPerPixel));
    }
  }
}

// The window beyond the scaled frame, in the border colour.
void SdlWindow::paintMargins(SDL_Surface& surface, std::uint32_t rgb) {
  const Uint32 color = surfaceColor(surface, rgb);
  const int frameWidth = kFramePixelWidth * layout_.scale;
  const int frameHeight = kFramePixelHeight * layout_.scale;
  const int right = layout_.left + frameWidth;
  const int bottom = layout_.top + frameHeight;
  const SDL_Rect margins[] = {
      {0, 0, surface.w, layout_.top},                        // above
      {0, bottom, surface.w, surface.h - bottom},            // below
      {0, layout_.top, layout_.left, frameHeight},           // left
      {right, layout_.top, surface.w - right, frameHeight},  // right
  };
  for (const SDL_Rect& margin : margins) {
    const SDL_Rect inside = clipped(margin, surface.w, surface.h);
    if (inside.w > 0 && inside.h > 0) sdl_->FillRect(&surface, &inside, color);
  }
}

Uint32 SdlWindow::surfaceColor(const SDL_Surface& surface, std::uint32_t rgb) {
  if (mappedFormat_ != surface.format) {
    mappedColors_.clear();
    mappedFormat_ = surface.format;
  }
  for (const MappedColor& mapped : mappedColors_) {
    if (mapped.rgb == rgb) return mapped.value;
  }
  const Uint32 value = sdl_->MapRGB(surface.format, static_cast<Uint8>(rgb >> 16),
                                    static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
  mappedColors_.push_back({rgb, value});
  return value;
}

}  // namespace platform
