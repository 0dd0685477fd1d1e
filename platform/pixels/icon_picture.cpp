/*
 * Renders a small text screen into a full frame, then copies a square near its top left corner,
 * enlarged by a whole factor.
 */
#include "platform/pixels/icon_picture.h"

#include "console/text_screen.h"
#include "platform/pixels/screen_pixels.h"

namespace platform {

namespace {

// The corner of the frame the icon shows: this many border pixels, then the first cells.
constexpr int kBorderShown = 8;

console::TextScreen iconScreen() {
  console::TextScreen screen;
  screen.setColors(14, 4, 13);  // the game's colours
  screen.clearScreen();
  screen.moveCursor(1, 2);
  screen.putChars("7+5");
  screen.moveCursor(2, 2);
  screen.putChars("=12");
  screen.setCursorShown(true);
  return screen;
}

}  // namespace

IconPicture iconPicture(int scale) {
  PixelFrame frame;
  // Default phases are the shown halves, so the cursor's underline is drawn.
  renderScreen(iconScreen(), BlinkPhases{}, frame);
  IconPicture icon;
  icon.size = IconPicture::kSize * scale;
  icon.pixels.resize(static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size));
  // The copied square starts at x = 32 - 8 = 24 and y = 24 - 8 = 16.
  const int left = kBorderPixelsX - kBorderShown;
  const int top = kBorderPixelsY - kBorderShown;
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      // Integer division repeats each source pixel: at scale 2, x = 0 and x = 1 both read frame
      // column 24.
      icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) +
                  static_cast<std::size_t>(x)] = frame.at(left + x / scale, top + y / scale);
    }
  }
  return icon;
}

}  // namespace platform
