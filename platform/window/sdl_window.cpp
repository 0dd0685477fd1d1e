#include "platform/window/sdl_window.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "platform/pixels/icon_picture.h"
#include "platform/process_signals_blocked.h"
#include "platform/window/surface_canvas.h"
#include "platform/window/wayland_canvas.h"

namespace platform {

namespace {

// SDL's drivers that draw where nobody sees it, which it falls back to when it finds no
// display: a window there would be a game nobody can play.
bool invisibleDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0;
}

bool named(const char* driver, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::strcmp(driver, name) == 0) return true;
  }
  return false;
}

// How each video driver gets the frame. X11's window surface (and that of SDL's drivers that
// draw nowhere) is memory the window system takes as it is: shared memory, only the changed
// rectangles sent, no 3D driver and no threads. SDL's Wayland driver has a window surface only
// through a 3D renderer, which takes the whole window at each change and keeps a thread for
// each CPU: there the frame goes into the compositor's shared memory, as on X11. Any other
// driver gets the surface SDL makes for it.
enum class Drawing { plainSurface, waylandBuffers, sdlSurface };

Drawing drawingFor(const char* driver) {
  if (named(driver, {"x11", "offscreen", "dummy"})) return Drawing::plainSurface;
  if (named(driver, {"wayland"})) return Drawing::waylandBuffers;
  return Drawing::sdlSurface;
}

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool asksForRepaint(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool desktopNamed() {
  return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY");
}

std::unique_ptr<SdlWindow> SdlWindow::open(const char* title, WindowStart start) {
  // A driver named in SDL_VIDEODRIVER is the user's choice; otherwise a desktop must be there.
  const bool driverChosen = variableSet("SDL_VIDEODRIVER");
  if (!driverChosen && !desktopNamed()) {
    throw std::runtime_error(
        "non c'è un desktop su cui aprirla (né DISPLAY né WAYLAND_DISPLAY sono impostate)");
  }
  auto sdl = SdlLibrary::load();
  if (sdl == nullptr) {
    throw std::runtime_error("la libreria SDL 2 (libSDL2-2.0.so.0) non si carica");
  }
  std::unique_ptr<SdlWindow> window(new SdlWindow(std::move(sdl)));
  window->create(title, start, driverChosen);
  return window;
}

SdlWindow::SdlWindow(std::unique_ptr<SdlLibrary> sdl) : sdl_(std::move(sdl)) {}

void SdlWindow::create(const char* title, WindowStart start, bool anyDriver) {
  SdlLibrary& sdl = *sdl_;
  // The program's signals keep their usual meaning, and the threads that SDL and a 3D driver
  // start stay away from them.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const ProcessSignalsBlocked blocked;
  if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error("SDL non riesce a collegarsi al display");
  }
  videoStarted_ = true;
  const char* driver = sdl.GetCurrentVideoDriver();
  if (!anyDriver && invisibleDriver(driver)) {
    throw std::runtime_error("SDL non trova un display su cui mostrarla");
  }
  const Drawing drawing = drawingFor(driver);
  // The frame goes to X11 as it is, pixel for pixel, not through a 3D renderer that would
  // recreate the window and start threads of its own.
  if (drawing == Drawing::plainSurface) sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  SDL_Rect usable{};
  const int scale =
      sdl.GetDisplayUsableBounds(0, &usable) == 0 ? fittingScale(usable.w, usable.h) : 1;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (start.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  windowedWidth_ = kFramePixelWidth * scale;
  windowedHeight_ = kFramePixelHeight * scale;
  window_ = sdl.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowedWidth_,
                             windowedHeight_, flags);
  if (window_ == nullptr) {
    // SDL's Wayland driver starts EGL for every window, and cannot make one without it.
    throw std::runtime_error(drawing == Drawing::waylandBuffers
                                 ? "SDL non riesce a crearla (su Wayland le servono EGL e un "
                                   "driver di Mesa: pacchetti libegl1 e libgl1-mesa-dri)"
                                 : "SDL non riesce a crearla");
  }
  if (drawing == Drawing::waylandBuffers) {
    canvas_ = WaylandCanvas::create(sdl, window_);
  } else {
    canvas_ = std::make_unique<SurfaceCanvas>(sdl, window_);
  }
  sdl.SetWindowMinimumSize(window_, kFramePixelWidth, kFramePixelHeight);
  setIcon();
  sdl.StartTextInput();
  waitUntilShown();
}

void SdlWindow::setIcon() {
  IconPicture icon = iconPicture();
  SDL_Surface* surface = sdl_->CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGB888);
  if (surface == nullptr) return;  // the window manager's own icon will do
  sdl_->SetWindowIcon(window_, surface);
  sdl_->FreeSurface(surface);
}

// The window is on the screen once SDL says it is shown and the window system has its first
// frame. Until then the events wait in SDL's queue, for the game.
void SdlWindow::waitUntilShown() {
  for (;;) {
    if (paint(kWholeFrame, true) && (sdl_->GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0) {
      return;
    }
    sdl_->WaitEventTimeout(nullptr, -1);
    sdl_->PumpEvents();
  }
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

void SdlWindow::toggleFullscreen() {
  const bool full = (sdl_->GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (full) {
    sdl_->SetWindowFullscreen(window_, 0);
    // Not every window system gives the window its size back by itself (Wayland's do not,
    // for a window that started full screen).
    sdl_->SetWindowSize(window_, windowedWidth_, windowedHeight_);
  } else {
    sdl_->GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    sdl_->SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  repaintDue_ = true;
}

void SdlWindow::showPointer(bool shown) {
  if (shown == pointerShown_) return;
  sdl_->ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  pointerShown_ = shown;
}

WindowFit SdlWindow::fit() {
  const Uint32 flags = sdl_->GetWindowFlags(window_);
  return (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0 ? WindowFit::fillScreen
                                                                       : WindowFit::wholeFrame;
}

bool SdlWindow::paint(const PixelArea& area, bool whole) {
  // With nothing to draw on now, the whole window is painted at the next chance.
  if (!canvas_->paint(frame_, area, whole, fit())) {
    repaintDue_ = true;
    return false;
  }
  shownBorder_ = frame_.at(0, 0);
  anyShown_ = true;
  repaintDue_ = false;
  return true;
}

}  // namespace platform
