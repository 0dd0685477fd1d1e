// A desktop window that shows frames of the PC's screen, through SDL's video (loaded while the
// program runs, like the audio output). Each frame is scaled by the largest whole number that
// fits the window, centred, with the rest of the window in the frame's border colour; only what
// changed since the last frame goes to the window system.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/pixels/screen_pixels.h"
#include "platform/sdl/sdl_library.h"
#include "platform/window/window_layout.h"

namespace platform {

// Whether the environment names a desktop to open a window on (DISPLAY or WAYLAND_DISPLAY), as
// it does for a program started from a desktop's menu.
bool desktopNamed();

class SdlWindow {
 public:
  // Loads SDL, starts its video and opens a resizable window titled `title`, at the largest
  // whole-number scale of the frame that fits the display's usable area, with the program's
  // icon. Throws std::runtime_error, with the reason, when SDL cannot be loaded or there is no
  // display to open it on (DISPLAY or WAYLAND_DISPLAY, or a driver SDL_VIDEODRIVER names);
  // whatever it did is undone.
  static std::unique_ptr<SdlWindow> open(const char* title);
  // Leaves an open window, and SDL's video with it, to the end of the process; undoes the
  // start of a window that did not open.
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The frame the window shows: draw into it, then say with show() what changed.
  PixelFrame& frame() { return frame_; }
  // Sends `area` of the frame to the window system, or the whole window when it has to be
  // painted afresh (the first time, after a new size, with a new border colour). Returns once
  // the window system has the pixels.
  void show(const PixelArea& area);

  // Takes in what the window system has sent since it was last asked.
  void receiveEvents();
  // The next event received, without asking the window system again; nothing when none is
  // waiting.
  std::optional<SDL_Event> takeEvent();
  // The next event, waiting until one comes or `timeoutMillis` pass (-1: no limit); nothing
  // when none came in time.
  std::optional<SDL_Event> waitForEvent(int timeoutMillis);
  // (An event that says the window was uncovered or resized makes a repaint due; every event
  // is handed out all the same.)
  // Paints the whole window afresh with the last frame if the window system asked for it
  // since: call it once the events received so far have been taken.
  void repaintIfDue();

 private:
  explicit SdlWindow(std::unique_ptr<SdlLibrary> sdl);
  void create(const char* title, bool anyDriver);
  void setIcon();
  void paint(const PixelArea& area, bool whole);
  void paintFrameArea(SDL_Surface& surface, const PixelArea& area);
  void paintMargins(SDL_Surface& surface, std::uint32_t rgb);
  Uint32 surfaceColor(const SDL_Surface& surface, std::uint32_t rgb);

  std::unique_ptr<SdlLibrary> sdl_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  WindowLayout layout_;
  PixelFrame frame_;
  std::uint32_t shownBorder_ = 0;
  bool anyShown_ = false;
  bool repaintDue_ = true;
  // The surface's value for each of the last colours asked for (the frame has 16 at most).
  struct MappedColor {
    std::uint32_t rgb;
    Uint32 value;
  };
  std::vector<MappedColor> mappedColors_;
  const SDL_PixelFormat* mappedFormat_ = nullptr;
  std::vector<std::uint8_t> rowBuffer_;
};

}  // namespace platform
