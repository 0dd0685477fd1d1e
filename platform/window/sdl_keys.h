// Turns the keyboard events of an SDL window into the keys of the PC keyboard, the same keys
// the terminal's decoder gives: typed text becomes its code page 437 codes (characters the
// code page lacks are dropped), Enter (also the keypad's) 13, Backspace 8, Esc 27, Tab 9,
// Ctrl with a letter its control code, and the cursor, editing, function and keypad keys their
// extended keys with the scan codes the PC reports, modifiers included.
//
// Pure: SDL events in, KeyPress values out; no window is needed to use it.
#pragma once

#include <SDL2/SDL.h>

#include <vector>

#include "console/keys.h"

namespace platform {

class SdlKeyTranslator {
 public:
  // Appends the keys of `event` to `out`, in typing order. Give it every event the window
  // receives, in order: a key press that this turns into a key is followed at once by SDL's
  // text event for the same press, which must then be dropped, and only the very next event
  // can be that one.
  void translate(const SDL_Event& event, std::vector<console::KeyPress>& out);

 private:
  // True when the key press was taken as a key; false when its text event is to type it.
  bool keyPressed(const SDL_Keysym& key, std::vector<console::KeyPress>& out) const;
  static void textTyped(const char* utf8, std::vector<console::KeyPress>& out);

  bool dropNextText_ = false;
};

// Whether the event presses (or repeats) one of the window's own keys, which turn full screen
// on and off and never reach the game: F11 alone, and Alt with Enter (also the keypad's).
bool isFullscreenKey(const SDL_Event& event);

}  // namespace platform
