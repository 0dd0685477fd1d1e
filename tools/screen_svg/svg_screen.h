// A picture of the text screen as SVG: every cell a rectangle of its background colour with
// its code page 437 glyph in its foreground colour, in the exact colours of the PC's colour
// text screen, inside a frame of the border colour. Blinking glyphs and the cursor (when it
// is shown) blink as on the PC.
#pragma once

#include <string>
#include <string_view>

#include "console/text_screen.h"

namespace screen_svg {

struct SvgLayout {
  int cellWidth = 10;   // pixels, at 80 columns; a 40-column screen has cells twice as wide
  int cellHeight = 20;  // pixels
  int border = 16;      // pixels of border colour around the grid
  int fontSize = 16;    // pixels; a monospace glyph is about 0.6 of this wide
};

// The whole SVG document. `title` becomes its title and its accessible name.
std::string screenToSvg(const console::TextScreen& screen, std::string_view title,
                        const SvgLayout& layout = {});

}  // namespace screen_svg
