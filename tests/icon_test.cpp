// The program's icon at every size the package installs: the scalable picture is the 64-pixel
// one exactly, the larger ones are it blown up, and the smaller ones it shrunk, each pixel the
// average of what it covers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pixels/icon_picture.h"
#include "tools/icon/icon_svg.h"

namespace {

using platform::IconPicture;
using platform::iconPicture;
using platform::iconPictureOfSize;

std::uint32_t at(const IconPicture& icon, int x, int y) {
  return icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) +
                     static_cast<std::size_t>(x)];
}

// The SVG's rectangles painted in order onto a picture of its size, as a renderer that keeps
// crisp edges draws them.
std::vector<std::uint32_t> painted(const std::string& svg, int size) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) *
                                    static_cast<std::size_t>(size));
  for (std::size_t at = svg.find("<rect "); at != std::string::npos;
       at = svg.find("<rect ", at + 1)) {
    int x = 0, y = 0, width = 0, height = 0;
    unsigned rgb = 0;
    const std::string rect = svg.substr(at, svg.find("/>", at) - at);
    if (std::sscanf(rect.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%x\"",
                    &x, &y, &width, &height, &rgb) != 5 &&
        std::sscanf(rect.c_str(), "<rect width=\"%d\" height=\"%d\" fill=\"#%x\"", &width, &height,
                    &rgb) != 3) {
      ADD_FAILURE() << "a rectangle the test cannot read: " << rect;
      continue;
    }
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
               static_cast<std::size_t>(column)] = rgb;
      }
    }
  }
  return pixels;
}

TEST(Icon, TheScalablePictureIsThe64PixelOneSquareForSquare) {
  const IconPicture icon = iconPicture();
  const std::string svg = icon_svg::svgOf(icon);
  EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos);
  EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);
  EXPECT_EQ(painted(svg, icon.size), icon.pixels);
}

TEST(Icon, EverySizeIsTheSamePictureBlownUpOrShrunk) {
  const IconPicture whole = iconPicture();
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const IconPicture icon = iconPictureOfSize(size);
    ASSERT_EQ(icon.size, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size * size));
    // The border's corner and the red beyond the sum are the same colours at every size.
    EXPECT_EQ(at(icon, 0, 0), at(whole, 0, 0));
    EXPECT_EQ(at(icon, size - 1, size - 1), at(whole, 63, 63));
  }
  const IconPicture big = iconPictureOfSize(128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) ASSERT_EQ(at(big, x, y), at(whole, x / 2, y / 2));
  }
  // Half the size: each pixel the average of the four it covers, channel by channel.
  const IconPicture half = iconPictureOfSize(32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (const int shift : {16, 8, 0}) {
        unsigned sum = 0;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
          sum += at(whole, 2 * x + dx, 2 * y + dy) >> shift & 0xFF;
        }
        ASSERT_EQ(at(half, x, y) >> shift & 0xFF, (sum + 2) / 4) << x << "," << y;
      }
    }
  }
}

}  // namespace
