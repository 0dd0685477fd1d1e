/*
 * Turns a browser key event into a PC key by trying the most specific reading first: the cursor,
 * editing and function keys, then the control keys, then a single typed character. A character is
 * offered to the modifier rules before it is looked up in code page 437. Whatever no step
 * recognises gives no key.
 */
#include "platform/web/dom_keys.h"

#include <string_view>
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

struct NamedKey {
  std::string_view name;
  PcKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", kUp},           {"ArrowDown", kDown},      {"ArrowLeft", kLeft},
    {"ArrowRight", kRight},     {"Home", kHome},           {"End", kEnd},
    {"PageUp", kPageUp},        {"PageDown", kPageDown},   {"Insert", kInsert},
    {"Delete", kDelete},        {"F1", kFunctionKeys[0]},  {"F2", kFunctionKeys[1]},
    {"F3", kFunctionKeys[2]},   {"F4", kFunctionKeys[3]},  {"F5", kFunctionKeys[4]},
    {"F6", kFunctionKeys[5]},   {"F7", kFunctionKeys[6]},  {"F8", kFunctionKeys[7]},
    {"F9", kFunctionKeys[8]},   {"F10", kFunctionKeys[9]}, {"F11", kFunctionKeys[10]},
    {"F12", kFunctionKeys[11]},
};

// The match is exact and case-sensitive, so a typed "a" finds nothing here and falls through to
// the later steps.
std::optional<PcKey> namedKey(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) return named.key;
  }
  return std::nullopt;
}

constexpr std::pair<std::string_view, ControlKey> kControlKeys[] = {
    {"Enter", ControlKey::enter},
    {"Backspace", ControlKey::backspace},
    {"Tab", ControlKey::tab},
    {"Escape", ControlKey::escape},
};

std::optional<ControlKey> controlKeyOf(std::string_view name) {
  for (const auto& [controlName, key] : kControlKeys) {
    if (controlName == name) return key;
  }
  return std::nullopt;
}

// The one character of a key value in UTF-8; nothing when the value is more (a key's name)
// or not a whole character.
std::optional<char32_t> onlyCharacter(std::string_view text) {
  const auto character = firstUtf8Character(text);
  // "é" is one character of two bytes and fills its value, so it passes; "Shift" begins with a
  // character of one byte out of five, so it is refused as a name. An empty value gives nothing.
  if (!character || character->length != text.size()) return std::nullopt;
  return character->codePoint;
}

}  // namespace

std::optional<KeyPress> pcKeyOf(const DomKey& event) {
  const Modifiers modifiers{event.shift, event.ctrl, event.alt};
  if (const auto key = namedKey(event.key)) return pcKey(*key, modifiers);
  if (const auto key = controlKeyOf(event.key)) return controlKey(*key, modifiers);
  const auto character = onlyCharacter(event.key);
  if (!character) return std::nullopt;
  // Only printable ASCII fits the char passed on here. Once the modifiers have taken the character
  // their answer is final, and the code page lookup below is not tried.
  if (*character >= U' ' && *character <= U'~') {
    const HeldCharacter held = characterWithModifiers(static_cast<char>(*character), modifiers);
    if (held.taken) return held.key;
  }
  const auto code = cp437FromCodePoint(*character);
  // Code 0 counts as no key, the same as a character the code page lacks.
  if (!code || *code == 0) return std::nullopt;
  return charKey(*code);
}

}  // namespace platform
