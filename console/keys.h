// One key as the keyboard delivers it, with the PC keyboard's codes.
#pragma once

#include <cstdint>

namespace console {

struct KeyPress {
  std::uint8_t code = 0;      // character code; 0 marks an extended key
  std::uint8_t scanCode = 0;  // tells extended keys apart (59..68 F1..F10, 72 Up, 75 Left, ...)
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Scan codes of the extended keys this console knows.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                              kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace scan

inline constexpr KeyPress extendedKey(std::uint8_t scanCode) {
  return {0, scanCode};
}
inline constexpr KeyPress charKey(std::uint8_t code) {
  return {code, 0};
}

}  // namespace console
