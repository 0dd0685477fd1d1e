// The PC's text screen in pixels: the 80 x 25 grid of 8 x 16 glyph cells (640 x 400 pixels)
// in the exact CGA colours, inside a border of the border colour, with the PC's blinking and
// its underline text cursor. Knows nothing of windows or pages: a screen and the blink phases
// in, pixels out. The window and the web page show exactly this frame, scaled by a whole
// number.
#pragma once

#include <cstdint>
#include <vector>

#include "console/text_screen.h"

namespace platform {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kGridPixelWidth = console::TextScreen::maxColumns * kGlyphWidth;    // 640
inline constexpr int kGridPixelHeight = console::TextScreen::screenRows * kGlyphHeight;  // 400
// The border on each side of the grid, in frame pixels.
inline constexpr int kBorderPixelsX = 32;
inline constexpr int kBorderPixelsY = 24;
inline constexpr int kFramePixelWidth = kGridPixelWidth + 2 * kBorderPixelsX;
inline constexpr int kFramePixelHeight = kGridPixelHeight + 2 * kBorderPixelsY;

// Which half of their periods the two blinking things are in.
struct BlinkPhases {
  bool blinkingCellsShown = true;  // cells with the blink bit show their glyph
  bool cursorShown = true;         // the cursor's underline is drawn (where the cursor is shown)
  friend bool operator==(const BlinkPhases&, const BlinkPhases&) = default;
};

// The phases at `micros` microseconds of a steady clock counted from the display's start,
// and the first later time at which either changes (a display redraws then, and only then,
// unless the screen itself changes).
BlinkPhases blinkPhasesAt(std::int64_t micros);
std::int64_t nextBlinkChangeAfter(std::int64_t micros);

// One frame: kFramePixelWidth x kFramePixelHeight pixels, row by row from the top left, each
// 0xRRGGBB.
struct PixelFrame {
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(static_cast<std::size_t>(kFramePixelWidth) * kFramePixelHeight);
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kFramePixelWidth + x];
  }
};

// Draws `screen` as the PC shows it in the given phases into `frame`: the border in the
// screen's border colour, every cell as its code page 437 glyph in its colours (blinking
// cells hidden in the hidden half), and the underline cursor at the cursor's cell while the
// screen shows the cursor and the phase draws it.
void renderScreen(const console::TextScreen& screen, BlinkPhases phases, PixelFrame& frame);

}  // namespace platform
