// The console's display and keyboard in a desktop window: the screen drawn by the pixel
// renderer, the keys from the window's key and text events. F11 and Alt+Enter turn full screen
// on and off instead, and the mouse pointer hides while keys are typed until the mouse moves.
// Waits sleep in the window system's event wait, until a key, the deadline or the next change
// of a blink phase the screen shows.
#pragma once

#include <optional>
#include <vector>

#include "console/machine.h"
#include "console/text_screen.h"
#include "platform/pixels/shown_screen.h"
#include "platform/window/sdl_keys.h"
#include "platform/window/sdl_window.h"

namespace platform {

// Thrown by the window's key source (and by whatever pumps its events) once the player has
// closed the window: the run ends at once, by unwinding.
struct WindowClosed {};

class WindowFace : public console::Display, public console::KeySource {
 public:
  // Draws into `window` and times its blinking with `clock`'s steady time; both outlive it.
  WindowFace(SdlWindow& window, console::MachineClock& clock);

  // --- console::Display ---
  // Draws the screen if its picture differs from the one in the window.
  void present(const console::TextScreen& screen) override;
  // A window has no bell: the warning tones sound only on the audio output.
  void ringBell() override {}
  // Shows the last screen, with the cursor shown again at the print position as the PC shows
  // it at the end; it stays until holdUntilKeyOrClose() lets it go. From now on the close
  // button ends the game no more: the game ends as it would, and the hold with it.
  void finish(const console::TextScreen& screen) override;

  // --- console::KeySource ---
  // Takes the window's events received so far and appends the keys typed meanwhile (asking the
  // window system again only when it was last asked 2 ms ago or more, so a burst of polls
  // costs one look). Throws WindowClosed once the window has been closed before the last
  // screen.
  void collectKeys(console::KeyQueue& queue) override;
  // Sleeps in the window system until a key is typed or `deadline` passes, redrawing the
  // screen whenever a blink phase it shows changes. Throws WindowClosed.
  void waitForKeys(console::Micros deadline) override;

  // Handles the events received so far (repaints, blink phases, the close button), keeping
  // the keys typed for the next collectKeys(). Never sleeps. Throws WindowClosed.
  void pumpEvents();

  // The end of the run: the last screen stays in the window until a key typed from now on
  // (those typed before, which the game left, do not count) or the close button (also one
  // pressed since the last screen showed).
  void holdUntilKeyOrClose();

 private:
  void handle(const SDL_Event& event);
  void handleReceivedEvents();
  void drawIfChanged();

  SdlWindow& window_;
  console::MachineClock& clock_;
  ShownScreen shown_;
  SdlKeyTranslator translator_;
  std::vector<console::KeyPress> typed_;
  std::optional<console::Micros> lastPump_;  // when the window system was last asked
  bool lastScreenShown_ = false;
  bool closedOnLastScreen_ = false;
};

}  // namespace platform
