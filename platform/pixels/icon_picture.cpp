/*
 * Draws a small text screen with the game's own renderer and cuts a square from the top left of
 * the frame as the icon. Sizes from kSize up repeat each pixel of that crop in whole squares,
 * while smaller ones are averaged down from the crop at scale 1.
 */
#include "platform/pixels/icon_picture.h"

#include <algorithm>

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
  renderScreen(iconScreen(), BlinkPhases{}, frame);
  IconPicture icon;
  icon.size = IconPicture::kSize * scale;
  icon.pixels.resize(static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size));
  // The crop starts at frame pixel (24, 16), so 8 border pixels come first and 56 grid pixels
  // follow, three and a half text rows down.
  const int left = kBorderPixelsX - kBorderShown;
  const int top = kBorderPixelsY - kBorderShown;
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) +
                  static_cast<std::size_t>(x)] = frame.at(left + x / scale, top + y / scale);
    }
  }
  return icon;
}

IconPicture iconPictureOfSize(int size) {
  // The division rounds down, so 100 gives a 64 pixel icon and 130 a 128 pixel one: the side to
  // use is the result's size, not the argument.
  if (size >= IconPicture::kSize) return iconPicture(size / IconPicture::kSize);
  const IconPicture whole = iconPicture();
  IconPicture icon;
  icon.size = size;
  icon.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  // In units of 1 / size of a picture pixel: the icon's pixel (x, y) covers the picture from
  // x * kSize to (x + 1) * kSize across, and likewise down.
  const int span = IconPicture::kSize;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint64_t sums[3] = {0, 0, 0};
      // At size 48, icon row 1 covers units 64 to 128. Picture row 1 spans 48 to 96 and row 2
      // spans 96 to 144, so each overlaps it by 32.
      for (int py = y * span / size; py * size < (y + 1) * span; ++py) {
        const int down = std::min((py + 1) * size, (y + 1) * span) - std::max(py * size, y * span);
        for (int px = x * span / size; px * size < (x + 1) * span; ++px) {
          const int across =
              std::min((px + 1) * size, (x + 1) * span) - std::max(px * size, x * span);
          const std::uint32_t rgb = whole.pixels[static_cast<std::size_t>(py) * IconPicture::kSize +
                                                 static_cast<std::size_t>(px)];
          const auto weight = static_cast<std::uint64_t>(down) * static_cast<std::uint64_t>(across);
          sums[0] += weight * (rgb >> 16 & 0xFF);
          sums[1] += weight * (rgb >> 8 & 0xFF);
          sums[2] += weight * (rgb & 0xFF);
        }
      }
      // The weights of one icon pixel add up to span * span, 4096, at any size. Adding half of
      // that rounds to the nearest value.
      const std::uint64_t area = static_cast<std::uint64_t>(span) * span;
      const auto channel = [&](int i) {
        return static_cast<std::uint32_t>((sums[i] + area / 2) / area);
      };
      icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                  static_cast<std::size_t>(x)] = channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
  return icon;
}

}  // namespace platform
