#include "platform/window/sdl_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/pc_keyboard.h"
#include "platform/utf8.h"

namespace platform {

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;
using namespace pc_keyboard;

struct SdlModifiers {
  bool shift, ctrl, alt, numLock;
};

// Alt is the left Alt key: the right one is AltGr on most layouts, which types characters.
SdlModifiers modifiersOf(Uint16 mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0,
          (mod & KMOD_NUM) != 0};
}

std::optional<PcKey> cursorOrEditingKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
      return kUp;
    case SDLK_DOWN:
      return kDown;
    case SDLK_LEFT:
      return kLeft;
    case SDLK_RIGHT:
      return kRight;
    case SDLK_HOME:
      return kHome;
    case SDLK_END:
      return kEnd;
    case SDLK_PAGEUP:
      return kPageUp;
    case SDLK_PAGEDOWN:
      return kPageDown;
    case SDLK_INSERT:
      return kInsert;
    case SDLK_DELETE:
      return kDelete;
    default:
      return std::nullopt;
  }
}

std::optional<ControlKey> controlKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return ControlKey::enter;
    case SDLK_BACKSPACE:
      return ControlKey::backspace;
    case SDLK_TAB:
      return ControlKey::tab;
    case SDLK_ESCAPE:
      return ControlKey::escape;
    default:
      return std::nullopt;
  }
}

std::optional<PcKey> functionKey(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F12) return kFunctionKeys[key - SDLK_F1];
  return std::nullopt;
}

// A keypad key: what it types, with Num Lock on for the keys that Num Lock switches, and the
// key those are with Num Lock off (the 5 then being no key at all).
struct KeypadKey {
  SDL_Keycode key;
  char character;
  bool switchedByNumLock;
  std::optional<PcKey> editing;
};

constexpr std::array<KeypadKey, 15> kKeypad = {{
    {SDLK_KP_0, '0', true, kInsert},
    {SDLK_KP_1, '1', true, kEnd},
    {SDLK_KP_2, '2', true, kDown},
    {SDLK_KP_3, '3', true, kPageDown},
    {SDLK_KP_4, '4', true, kLeft},
    {SDLK_KP_5, '5', true, std::nullopt},
    {SDLK_KP_6, '6', true, kRight},
    {SDLK_KP_7, '7', true, kHome},
    {SDLK_KP_8, '8', true, kUp},
    {SDLK_KP_9, '9', true, kPageUp},
    {SDLK_KP_PERIOD, '.', true, kDelete},
    {SDLK_KP_PLUS, '+', false, std::nullopt},
    {SDLK_KP_MINUS, '-', false, std::nullopt},
    {SDLK_KP_MULTIPLY, '*', false, std::nullopt},
    {SDLK_KP_DIVIDE, '/', false, std::nullopt},
}};

const KeypadKey* keypadKey(SDL_Keycode key) {
  for (const KeypadKey& keypad : kKeypad) {
    if (keypad.key == key) return &keypad;
  }
  return nullptr;
}

// The keys whose codes do not depend on the layout: Enter, Backspace, Tab, Esc with their
// modifier forms, and the cursor, editing, function and keypad keys. Nothing for the others.
// `taken` tells whether the press is this key's, even when it gives no key (the keypad's 5).
std::optional<KeyPress> namedKey(SDL_Keycode key, SdlModifiers mods, bool& taken) {
  taken = true;
  const Modifiers pc{mods.shift, mods.ctrl, mods.alt};
  if (const auto control = controlKeyOf(key)) return controlKey(*control, pc);
  if (const auto pcKeyRow = cursorOrEditingKey(key)) return pcKey(*pcKeyRow, pc);
  if (const auto pcKeyRow = functionKey(key)) return pcKey(*pcKeyRow, pc);
  if (const KeypadKey* keypad = keypadKey(key)) {
    // Shift turns Num Lock round for the keys it switches, as on the PC.
    const bool typesCharacter = !keypad->switchedByNumLock || (mods.numLock != mods.shift);
    if (typesCharacter) return charKey(static_cast<std::uint8_t>(keypad->character));
    if (keypad->editing) return pcKey(*keypad->editing, {false, mods.ctrl, mods.alt});
    return std::nullopt;
  }
  taken = false;
  return std::nullopt;
}

}  // namespace

void SdlKeyTranslator::translate(const SDL_Event& event, std::vector<KeyPress>& out) {
  const bool dropText = std::exchange(dropNextText_, false);
  switch (event.type) {
    case SDL_KEYDOWN:
      dropNextText_ = keyPressed(event.key.keysym, out);
      break;
    case SDL_TEXTINPUT:
      if (!dropText) textTyped(event.text.text, out);
      break;
    default:
      break;
  }
}

bool SdlKeyTranslator::keyPressed(const SDL_Keysym& keysym, std::vector<KeyPress>& out) const {
  const SdlModifiers mods = modifiersOf(keysym.mod);
  bool taken = false;
  if (const auto key = namedKey(keysym.sym, mods, taken)) out.push_back(*key);
  if (taken) return true;
  // Character keys: the layout's character, as the key's code names it.
  const bool printable = keysym.sym >= ' ' && keysym.sym <= '~';
  if (!printable) return false;
  const HeldCharacter held =
      characterWithModifiers(static_cast<char>(keysym.sym), {mods.shift, mods.ctrl, mods.alt});
  if (held.key) out.push_back(*held.key);
  return held.taken;
}

// What is not UTF-8, or not in the PC's character set, gives no key.
void SdlKeyTranslator::textTyped(const char* utf8, std::vector<KeyPress>& out) {
  std::string_view text(utf8);
  while (const auto character = firstUtf8Character(text)) {
    text.remove_prefix(character->length);
    if (!character->codePoint) continue;
    const auto code = cp437FromCodePoint(*character->codePoint);
    if (code && *code != 0) out.push_back(charKey(*code));
  }
}

bool isFullscreenKey(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return false;
  const SdlModifiers mods = modifiersOf(event.key.keysym.mod);
  switch (event.key.keysym.sym) {
    case SDLK_F11:
      return !mods.shift && !mods.ctrl && !mods.alt;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return mods.alt && !mods.ctrl;
    default:
      return false;
  }
}

}  // namespace platform
