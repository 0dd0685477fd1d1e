// The 16 colours of the PC's colour text screen, as every face of the program shows them.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The RGB value (0xRRGGBB) of PC colour `color` (0..15): 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9..15 the light versions, 15 white.
// Only the low four bits of `color` count.
constexpr std::uint32_t cgaRgb(int color) {
  constexpr std::array<std::uint32_t, 16> kCgaRgb = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return kCgaRgb[static_cast<std::size_t>(color & 15)];
}

}  // namespace platform
