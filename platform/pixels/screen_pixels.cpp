#include "platform/pixels/screen_pixels.h"

#include <algorithm>

#include "platform/pc_colors.h"
#include "platform/pixels/cp437_glyphs.h"

namespace platform {

namespace {

using console::Cell;
using console::TextScreen;

static_assert(std::tuple_size_v<GlyphBitmap> == kGlyphHeight && kGlyphWidth == 8,
              "a glyph row is one byte");

// --- The PC's video timing, which its blinking counts in frames. ---
// The dot clock of 14.31818 MHz draws 912 dots a scan line and 262 scan lines a frame:
// 59.92 frames a second.
constexpr std::int64_t kDotsPerSecond = 14'318'180;
constexpr std::int64_t kDotsPerFrame = 912 * 262;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// A frame lasts kDotsPerFrame * 1e6 / kDotsPerSecond microseconds; as a reduced fraction:
constexpr std::int64_t kFramesNumerator = kDotsPerSecond / 20;                      // 715909
constexpr std::int64_t kFramesDenominator = kDotsPerFrame * kMicrosPerSecond / 20;  // 11947200000
static_assert(kFramesNumerator * 20 == kDotsPerSecond &&
              kFramesDenominator * 20 == kDotsPerFrame * kMicrosPerSecond);
// Frames per half period.
constexpr std::int64_t kCursorHalfFrames = 8;
constexpr std::int64_t kCellHalfFrames = 16;

// The frame under way at `micros` (0 from the start), without overflow for any time: whole
// multiples of the denominator first.
std::int64_t frameAt(std::int64_t micros) {
  micros = std::max<std::int64_t>(micros, 0);
  const std::int64_t whole = micros / kFramesDenominator;
  const std::int64_t rest = micros % kFramesDenominator;
  return whole * kFramesNumerator + rest * kFramesNumerator / kFramesDenominator;
}

// The first microsecond of frame `frame`: the least time whose frameAt() is `frame`.
std::int64_t frameStart(std::int64_t frame) {
  const std::int64_t whole = frame / kFramesNumerator;
  const std::int64_t rest = frame % kFramesNumerator;
  return whole * kFramesDenominator +
         (rest * kFramesDenominator + kFramesNumerator - 1) / kFramesNumerator;
}

// The start of the first frame after `micros` that begins a new half period of `halfFrames`.
std::int64_t nextHalfPeriodAfter(std::int64_t micros, std::int64_t halfFrames) {
  const std::int64_t frame = frameAt(micros);
  return frameStart((frame / halfFrames + 1) * halfFrames);
}

// --- Drawing. ---

int foregroundOf(std::uint8_t attribute) {
  return attribute & 0x0F;
}
int backgroundOf(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

// The cursor stands on a cell of the grid; while a scroll is owed it stands past the last
// column, off the visible cells, as on the PC.
bool cursorOnGrid(const TextScreen& screen) {
  return screen.cursorShown() && !screen.pendingWrap() &&
         screen.cursorColumn() <= screen.lineWidth();
}

void fillFrame(PixelFrame& frame, std::uint32_t rgb) {
  std::fill(frame.pixels.begin(), frame.pixels.end(), rgb);
}

// What one cell shows: its glyph (none in the hidden half of a blink), its colours, and
// whether the cursor's underline is on it.
struct CellPicture {
  const GlyphBitmap* glyph;  // nullptr: the glyph is hidden
  std::uint32_t foreground;
  std::uint32_t background;
  bool underline;
  friend bool operator==(const CellPicture&, const CellPicture&) = default;
};

CellPicture pictureOf(const TextScreen& screen, BlinkPhases phases, int row, int column) {
  const Cell& cell = screen.cell(row, column);
  const bool hidden = blinks(cell.attribute) && !phases.blinkingCellsShown;
  const bool underline = phases.cursorShown && cursorOnGrid(screen) && row == screen.cursorRow() &&
                         column == screen.cursorColumn();
  return {hidden ? nullptr : &kCp437Glyphs[cell.code], cgaRgb(foregroundOf(cell.attribute)),
          cgaRgb(backgroundOf(cell.attribute)), underline};
}

// The frame pixels of a cell: 8 wide, or 16 at 40 columns, each glyph pixel then doubled.
PixelArea cellArea(const TextScreen& screen, int row, int column) {
  const int cellWidth = kGridPixelWidth / screen.lineWidth();
  return {kBorderPixelsX + (column - 1) * cellWidth, kBorderPixelsY + (row - 1) * kGlyphHeight,
          cellWidth, kGlyphHeight};
}

void drawCell(PixelFrame& frame, const PixelArea& area, const CellPicture& picture) {
  const int widen = area.width / kGlyphWidth;
  for (int row = 0; row < kGlyphHeight; ++row) {
    const bool underlined = picture.underline && row >= kCursorFirstRow && row <= kCursorLastRow;
    const std::uint8_t bits =
        underlined ? 0xFF : (picture.glyph ? (*picture.glyph)[static_cast<std::size_t>(row)] : 0);
    std::uint32_t* pixel =
        &frame.pixels[static_cast<std::size_t>(area.top + row) * kFramePixelWidth + area.left];
    for (int x = 0; x < area.width; ++x) {
      pixel[x] = (bits & (0x80u >> (x / widen))) ? picture.foreground : picture.background;
    }
  }
}

PixelArea unite(const std::optional<PixelArea>& a, const PixelArea& b) {
  if (!a) return b;
  const int left = std::min(a->left, b.left);
  const int top = std::min(a->top, b.top);
  const int right = std::max(a->left + a->width, b.left + b.width);
  const int bottom = std::max(a->top + a->height, b.top + b.height);
  return {left, top, right - left, bottom - top};
}

}  // namespace

BlinkPhases blinkPhasesAt(std::int64_t micros) {
  const std::int64_t frame = frameAt(micros);
  return {(frame / kCellHalfFrames) % 2 == 0, (frame / kCursorHalfFrames) % 2 == 0};
}

std::int64_t nextBlinkChangeAfter(std::int64_t micros) {
  // Every change of the cells' phase falls on a change of the cursor's.
  return nextHalfPeriodAfter(micros, kCursorHalfFrames);
}

BlinkUse blinkUseOf(const TextScreen& screen) {
  BlinkUse use;
  use.cursor = cursorOnGrid(screen);
  for (int row = 1; row <= TextScreen::screenRows && !use.cells; ++row) {
    for (int column = 1; column <= screen.lineWidth(); ++column) {
      if (blinks(screen.cell(row, column).attribute)) {
        use.cells = true;
        break;
      }
    }
  }
  return use;
}

std::optional<std::int64_t> nextBlinkChangeAfter(std::int64_t micros, BlinkUse use) {
  if (use.cursor) return nextHalfPeriodAfter(micros, kCursorHalfFrames);
  if (use.cells) return nextHalfPeriodAfter(micros, kCellHalfFrames);
  return std::nullopt;
}

bool samePicture(const TextScreen& a, const TextScreen& b) {
  if (a.lineWidth() != b.lineWidth() || a.borderColor() != b.borderColor()) return false;
  const bool cursorOnA = cursorOnGrid(a);
  if (cursorOnA != cursorOnGrid(b)) return false;
  if (cursorOnA && (a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn())) {
    return false;
  }
  for (int row = 1; row <= TextScreen::screenRows; ++row) {
    for (int column = 1; column <= a.lineWidth(); ++column) {
      if (!(a.cell(row, column) == b.cell(row, column))) return false;
    }
  }
  return true;
}

void renderScreen(const TextScreen& screen, BlinkPhases phases, PixelFrame& frame) {
  fillFrame(frame, cgaRgb(screen.borderColor()));
  for (int row = 1; row <= TextScreen::screenRows; ++row) {
    for (int column = 1; column <= screen.lineWidth(); ++column) {
      drawCell(frame, cellArea(screen, row, column), pictureOf(screen, phases, row, column));
    }
  }
}

std::optional<PixelArea> renderChanges(const TextScreen& before, BlinkPhases beforePhases,
                                       const TextScreen& now, BlinkPhases phases,
                                       PixelFrame& frame) {
  if (before.borderColor() != now.borderColor() || before.lineWidth() != now.lineWidth()) {
    renderScreen(now, phases, frame);
    return kWholeFrame;
  }
  std::optional<PixelArea> changed;
  for (int row = 1; row <= TextScreen::screenRows; ++row) {
    for (int column = 1; column <= now.lineWidth(); ++column) {
      const CellPicture picture = pictureOf(now, phases, row, column);
      if (picture == pictureOf(before, beforePhases, row, column)) continue;
      const PixelArea area = cellArea(now, row, column);
      drawCell(frame, area, picture);
      changed = unite(changed, area);
    }
  }
  return changed;
}

}  // namespace platform
