// The PC's text screen in pixels: the 80 x 25 grid of 8 x 16 glyph cells (640 x 400 pixels)
// in the exact CGA colours, inside a border of the border colour, with the PC's blinking and
// its underline text cursor. Knows nothing of windows or pages: a screen and the blink phases
// in, pixels out. The window and the web page show exactly this frame, scaled by a whole
// number.
#pragma once

#include <cstdint>
#include <optional>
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
// unless the screen itself changes). The PC's own rates: from its 59.92 frames a second,
// blinking cells are shown for 16 frames and hidden for 16 (1.87 Hz), the cursor drawn for 8
// and left out for 8 (3.75 Hz); both shown at 0. Times before 0 count as 0.
BlinkPhases blinkPhasesAt(std::int64_t micros);
std::int64_t nextBlinkChangeAfter(std::int64_t micros);

// Which of the phases change what `screen` shows: whether a cell on it blinks, and whether
// the cursor is drawn on a cell of the grid.
struct BlinkUse {
  bool cells = false;
  bool cursor = false;
};
BlinkUse blinkUseOf(const console::TextScreen& screen);
// The first time after `micros` at which a phase that `use` names changes; nothing when it
// names none, and the picture stays as it is until the screen changes.
std::optional<std::int64_t> nextBlinkChangeAfter(std::int64_t micros, BlinkUse use);

// Whether `a` and `b` look the same in every phase: the same cells, border and line width, and
// the cursor drawn on the same cell or on none. A display redraws only when they differ.
bool samePicture(const console::TextScreen& a, const console::TextScreen& b);

// Where the cursor's underline lies in its cell: the rows of the PC's 8 x 16 text mode.
inline constexpr int kCursorFirstRow = 13;
inline constexpr int kCursorLastRow = 14;

// One frame: kFramePixelWidth x kFramePixelHeight pixels, row by row from the top left, each
// 0xRRGGBB.
struct PixelFrame {
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(static_cast<std::size_t>(kFramePixelWidth) * kFramePixelHeight);
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kFramePixelWidth + x];
  }
};

// A rectangle of frame pixels.
struct PixelArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelArea&, const PixelArea&) = default;
};
inline constexpr PixelArea kWholeFrame{0, 0, kFramePixelWidth, kFramePixelHeight};

// Draws `screen` as the PC shows it in the given phases into `frame`: the border in the
// screen's border colour, every cell as its code page 437 glyph in its colours (blinking
// cells hidden in the hidden half), and the underline cursor at the cursor's cell while the
// screen shows the cursor and the phase draws it.
void renderScreen(const console::TextScreen& screen, BlinkPhases phases, PixelFrame& frame);

// Brings `frame`, which shows `before` in `beforePhases`, to `now` in `phases`, drawing only
// the cells whose picture differs (the whole frame when the border or the line width
// changed). Returns the smallest area holding every cell drawn; nothing when none was.
std::optional<PixelArea> renderChanges(const console::TextScreen& before, BlinkPhases beforePhases,
                                       const console::TextScreen& now, BlinkPhases phases,
                                       PixelFrame& frame);

}  // namespace platform
