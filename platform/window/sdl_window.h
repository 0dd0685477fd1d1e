// A desktop window that shows frames of the PC's screen, through SDL's video (loaded while the
// program runs, like the audio output), on X11 and on Wayland. An ordinary window shows the
// frame at the largest whole-number scale that fits; full screen and maximised, the PC's
// screen as large as it fits (window_layout.h); the rest of the window in the frame's border
// colour. Only what changed since the last frame goes to the window system.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/pixels/screen_pixels.h"
#include "platform/sdl/sdl_library.h"
#include "platform/window/window_canvas.h"

namespace platform {

// Whether the environment names a desktop to open a window on (DISPLAY or WAYLAND_DISPLAY), as
// it does for a program started from a desktop's menu.
bool desktopNamed();

struct WindowStart {
  bool fullscreen = false;  // fill the screen from the start
};

class SdlWindow {
 public:
  // Loads SDL, starts its video and opens a resizable window titled `title`, at the largest
  // whole-number scale of the frame that fits the display's usable area, with the program's
  // icon, and returns once it is on the screen (all in the first frame's black). Throws
  // std::runtime_error, with the reason in Italian, when SDL cannot be loaded, there is no
  // display to open it on (DISPLAY or WAYLAND_DISPLAY, or a driver SDL_VIDEODRIVER names), or
  // the window cannot be drawn on; whatever it did is undone. SDL may also wait on a display
  // that does not answer: a caller that must not wait long keeps a deadline of its own.
  static std::unique_ptr<SdlWindow> open(const char* title, WindowStart start);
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
  // (An event that says the window was uncovered, resized, maximised or restored makes a
  // repaint due; every event is handed out all the same.)
  // Paints the whole window afresh with the last frame if the window system asked for it
  // since: call it once the events received so far have been taken.
  void repaintIfDue();

  // Full screen on or off; off, the window gets back the size it had.
  void toggleFullscreen();
  // The mouse pointer over the window hidden (while keys are typed) or shown again.
  void showPointer(bool shown);

 private:
  explicit SdlWindow(std::unique_ptr<SdlLibrary> sdl);
  void create(const char* title, WindowStart start, bool anyDriver);
  void setIcon();
  void waitUntilShown();
  bool paint(const PixelArea& area, bool whole);
  WindowFit fit();

  std::unique_ptr<SdlLibrary> sdl_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowCanvas> canvas_;
  PixelFrame frame_;
  std::uint32_t shownBorder_ = 0;
  bool anyShown_ = false;
  bool repaintDue_ = true;
  bool pointerShown_ = true;
  // The window's size out of full screen, which it gets back when it leaves it.
  int windowedWidth_ = kFramePixelWidth;
  int windowedHeight_ = kFramePixelHeight;
};

}  // namespace platform
