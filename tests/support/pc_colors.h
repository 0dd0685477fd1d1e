// How a terminal must show the PC's 16 colours, worked out by hand: the tests' own oracle for
// the palette, independent of the code that chooses the colours.
#pragma once

#include <array>
#include <cstdint>

namespace support {

// The PC colours as 24-bit RGB.
inline constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The entry of the xterm 256-colour palette nearest to each, from the colour cube (levels 0,
// 95, 135, 175, 215, 255) and the grey ramp (8 + 10 n): the PC's levels 00, 55, AA and FF fall
// on the cube's 00, 5F, AF and FF; the two greys are nearer to the grey ramp.
inline constexpr std::array<int, 16> kNearest256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                    240, 63, 83, 87, 203, 207, 227, 231};
// The ANSI number of each of the PC colours 0..7: ANSI orders them black, red, green, yellow,
// blue, magenta, cyan, white, the PC black, blue, green, cyan, red, magenta, brown, grey.
inline constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace support
