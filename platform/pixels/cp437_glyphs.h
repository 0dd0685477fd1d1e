// The glyphs of the 256 codes of code page 437 as the PC's screen shows them, in 8 x 16 pixel
// cells: codes 1 to 31 and 127 are the PC's pictures (smileys, card suits, arrows, the house),
// 0, 32 and 255 are blank.
//
// The table is not written by hand: the build makes it from a bitmap font installed on the
// building machine (tools/glyph_table, see the README for the font and its licence), into an
// ordinary generated source that any compiler builds.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// One glyph: 16 rows from the top, each a byte whose high bit is the leftmost pixel.
using GlyphBitmap = std::array<std::uint8_t, 16>;

extern const std::array<GlyphBitmap, 256> kCp437Glyphs;

}  // namespace platform
