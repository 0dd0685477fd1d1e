/*
 * Builds the console key for a key and its held modifiers, as a character code or an extended scan
 * code, keeping no state between calls. Named keys are resolved by pcKey and controlKey;
 * characters go through characterWithModifiers, which consults altScanCode before letting altKey
 * or ctrlKey make the key.
 */
#include "platform/pc_keyboard.h"

#include <string_view>

namespace platform::pc_keyboard {

using console::charKey;
using console::extendedKey;

KeyPress pcKey(const PcKey& key, Modifiers modifiers) {
  if (modifiers.alt) return extendedKey(key.alt);
  if (modifiers.ctrl) return extendedKey(key.ctrl);
  if (modifiers.shift) return extendedKey(key.shift);
  return extendedKey(key.plain);
}

std::optional<std::uint8_t> altScanCode(char c) {
  struct Row {
    std::string_view keys;
    std::string_view shifted;
    std::uint8_t firstScan;
  };
  // Scan codes rise by one along a row, so a character's index is its offset from firstScan: 'D'
  // is at index 2, giving 30 + 2 = 32. Both strings of a row must stay aligned.
  static constexpr std::array<Row, 8> kRows = {{
      {"qwertyuiop", "QWERTYUIOP", 16},
      {"asdfghjkl", "ASDFGHJKL", 30},
      {"zxcvbnm", "ZXCVBNM", 44},
      {"1234567890-=", "!@#$%^&*()_+", 120},
      {"[]", "{}", 26},
      {";'`", ":\"~", 39},
      {"\\", "|", 43},
      {",./", "<>?", 51},
  }};
  for (const Row& row : kRows) {
    for (const std::string_view keys : {row.keys, row.shifted}) {
      const std::size_t index = keys.find(c);
      if (index != std::string_view::npos) {
        return static_cast<std::uint8_t>(row.firstScan + index);
      }
    }
  }
  return std::nullopt;
}

KeyPress altKey(char c) {
  const auto scan = altScanCode(c);
  return scan ? extendedKey(*scan) : charKey(static_cast<std::uint8_t>(c));
}

std::optional<KeyPress> ctrlKey(char c) {
  // Both cases give the same code: 'c' and 'C' become 3.
  if (c >= 'a' && c <= 'z') return charKey(static_cast<std::uint8_t>(c - 'a' + 1));
  if (c >= 'A' && c <= 'Z') return charKey(static_cast<std::uint8_t>(c - 'A' + 1));
  switch (c) {
    case '[':
    case '{':
      return charKey(27);
    case '\\':
    case '|':
      return charKey(28);
    case ']':
    case '}':
      return charKey(29);
    case '6':
    case '^':
      return charKey(30);
    case '-':
    case '_':
      return charKey(31);
    case '2':
    case '@':
      return extendedKey(kCtrlAtScan);
    default:
      return std::nullopt;
  }
}

// Shift changes only Tab here, and Ctrl leaves Escape as it is.
KeyPress controlKey(ControlKey key, Modifiers modifiers) {
  switch (key) {
    case ControlKey::enter:
      if (modifiers.alt) return extendedKey(kAltEnterScan);
      return charKey(modifiers.ctrl ? kLineFeed : kEnter);
    case ControlKey::backspace:
      if (modifiers.alt) return extendedKey(kAltBackspaceScan);
      return charKey(modifiers.ctrl ? kCtrlBackspace : kBackspace);
    case ControlKey::tab:
      if (modifiers.alt) return extendedKey(kAltTabScan);
      if (modifiers.ctrl) return extendedKey(kCtrlTabScan);
      return modifiers.shift ? extendedKey(kShiftTabScan) : charKey(kTab);
    case ControlKey::escape:
      return modifiers.alt ? extendedKey(kAltEscapeScan) : charKey(kEscape);
  }
  return charKey(kEscape);  // not reached: every control key is named above
}

HeldCharacter characterWithModifiers(char c, Modifiers modifiers) {
  if (modifiers.alt) {
    // The space has no Alt scan code but still counts as taken; altKey then returns it as
    // character 32.
    if (!altScanCode(c) && c != ' ') return {};
    return {true, altKey(c)};
  }
  // Taken even when ctrlKey gives nothing, so Ctrl with '5' yields no key instead of typing a 5.
  if (modifiers.ctrl) return {true, ctrlKey(c)};
  return {};
}

}  // namespace platform::pc_keyboard
