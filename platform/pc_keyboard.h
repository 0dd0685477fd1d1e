// The PC keyboard's codes for the keys that are more than a character: the scan codes of the
// cursor, editing and function keys alone and with Shift, Ctrl or Alt, Alt with a character
// key, and the control codes that Ctrl gives. Every face turns what its own keyboard reports
// (a terminal's bytes, a window's key events) into these, so each face gives the same keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/keys.h"

namespace platform::pc_keyboard {

using console::KeyPress;

// Character codes of the keys that type control codes.
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;  // Ctrl-Enter
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCtrlBackspace = 127;

// Scan codes of extended keys (code 0) that have no table row below.
inline constexpr std::uint8_t kAltEscapeScan = 1;
inline constexpr std::uint8_t kCtrlAtScan = 3;  // Ctrl-@ (Ctrl-2, NUL): the 2 key's scan code
inline constexpr std::uint8_t kAltBackspaceScan = 14;
inline constexpr std::uint8_t kShiftTabScan = 15;
inline constexpr std::uint8_t kAltEnterScan = 28;
inline constexpr std::uint8_t kCtrlTabScan = 148;
inline constexpr std::uint8_t kAltTabScan = 165;

// The scan codes of a cursor, editing or function key, alone and with each modifier. Shift
// leaves the cursor and editing keys as they are.
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};

namespace scan = console::scan;
inline constexpr PcKey kUp{scan::kUp, scan::kUp, 141, 152};
inline constexpr PcKey kDown{scan::kDown, scan::kDown, 145, 160};
inline constexpr PcKey kRight{scan::kRight, scan::kRight, 116, 157};
inline constexpr PcKey kLeft{scan::kLeft, scan::kLeft, 115, 155};
inline constexpr PcKey kHome{scan::kHome, scan::kHome, 119, 151};
inline constexpr PcKey kEnd{scan::kEnd, scan::kEnd, 117, 159};
inline constexpr PcKey kPageUp{scan::kPageUp, scan::kPageUp, 132, 153};
inline constexpr PcKey kPageDown{scan::kPageDown, scan::kPageDown, 118, 161};
inline constexpr PcKey kInsert{scan::kInsert, scan::kInsert, 146, 162};
inline constexpr PcKey kDelete{scan::kDelete, scan::kDelete, 147, 163};
// F1 to F12.
inline constexpr std::array<PcKey, 12> kFunctionKeys = {{{59, 84, 94, 104},
                                                         {60, 85, 95, 105},
                                                         {61, 86, 96, 106},
                                                         {62, 87, 97, 107},
                                                         {63, 88, 98, 108},
                                                         {64, 89, 99, 109},
                                                         {65, 90, 100, 110},
                                                         {66, 91, 101, 111},
                                                         {67, 92, 102, 112},
                                                         {68, 93, 103, 113},
                                                         {133, 135, 137, 139},
                                                         {134, 136, 138, 140}}};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The extended key of `key` with `modifiers`: Alt wins over Ctrl, Ctrl over Shift.
KeyPress pcKey(const PcKey& key, Modifiers modifiers);

// The scan code the PC gives for Alt with the printable key `c` (US layout), or nothing for
// the space bar and characters without a key there. Shifted characters count as their key.
std::optional<std::uint8_t> altScanCode(char c);

// Alt with a printable character: its extended key; the space bar, which has none, stays a
// blank.
KeyPress altKey(char c);

// What Ctrl with the key of the printable character `c` (US layout, shifted or not) gives on
// the PC: a letter its control code 1..26, [ \ ] 27..29, 6 and ^ 30, - and _ 31, 2 and @ the
// extended key of Ctrl-@; nothing for the other keys, which give no key with Ctrl.
std::optional<KeyPress> ctrlKey(char c);

// The keys that type a control code of their own, on every layout.
enum class ControlKey { enter, backspace, tab, escape };

// What a control key gives with `modifiers` held, as the PC gives it: Enter 13 (Ctrl: line
// feed 10), Backspace 8 (Ctrl: 127), Tab 9 (Shift, Ctrl: their extended keys), Esc 27; with
// Alt, each its extended Alt key. Alt wins over Ctrl, Ctrl over Shift.
KeyPress controlKey(ControlKey key, Modifiers modifiers);

// What a printable character key (US layout, shifted or not) gives with Ctrl or Alt held,
// Alt winning over Ctrl.
struct HeldCharacter {
  // False when the combination has no code of its own and the key types its character as it
  // is: Alt with a key the PC has no Alt code for, or neither Ctrl nor Alt held.
  bool taken = false;
  // The key it gives when taken: Alt's extended key (the space bar stays a blank), or Ctrl's
  // control code; none for Ctrl with a key that gives no key at all with Ctrl on the PC.
  std::optional<KeyPress> key;
};
HeldCharacter characterWithModifiers(char c, Modifiers modifiers);

}  // namespace platform::pc_keyboard
