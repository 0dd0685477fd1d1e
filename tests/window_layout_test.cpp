// Where the frame goes in windows of every shape: a whole-number scale in an ordinary window;
// in full screen a whole number where it comes near the largest fit, else the largest fit;
// and every window pixel showing the frame pixel under its centre.
#include "platform/window/window_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/pixels/screen_pixels.h"

namespace platform {

// For the failures' messages (found by GoogleTest beside the type).
void PrintTo(const WindowLayout& layout, std::ostream* out) {
  *out << layout.width << " x " << layout.height << " at (" << layout.left << ", " << layout.top
       << ")";
}

namespace {

struct LayoutCase {
  int windowWidth, windowHeight;
  WindowFit fit;
  WindowLayout layout;
};

std::string describe(const LayoutCase& c) {
  return std::to_string(c.windowWidth) + " x " + std::to_string(c.windowHeight) +
         (c.fit == WindowFit::fillScreen ? ", filling the screen" : ", a window");
}

TEST(WindowLayout, EachShapeOfWindowGetsTheFrameWhereItBelongs) {
  using enum WindowFit;
  const std::vector<LayoutCase> cases = {
      // An ordinary window: the whole frame at a whole scale, centred; cut only when the
      // window is smaller than the frame itself.
      {704, 448, wholeFrame, {0, 0, 704, 448}},
      {1600, 1000, wholeFrame, {96, 52, 1408, 896}},
      {900, 600, wholeFrame, {98, 76, 704, 448}},
      {1420, 1000, wholeFrame, {6, 52, 1408, 896}},
      {600, 400, wholeFrame, {-52, -24, 704, 448}},
      // Full screen: the grid at twice its size fills a 1280 x 800 screen, the border cut.
      {1280, 800, fillScreen, {-64, -48, 1408, 896}},
      {1600, 1000, fillScreen, {96, 52, 1408, 896}},    // twice fills 80 % of the height
      {2560, 1440, fillScreen, {224, 48, 2112, 1344}},  // three times fills 83 %
      {1280, 1024, fillScreen, {-64, 64, 1408, 896}},   // the width is the tighter: all of it
      // A whole scale would fill too little: the largest fit, the grid as high as the screen.
      {1920, 1080, fillScreen, {9, -65, 1901, 1210}},  // twice would fill 74 %
      {1366, 768, fillScreen, {7, -46, 1352, 860}},
      // Upright, the width is the tighter and a whole scale fills 59 % of it.
      {1080, 1920, fillScreen, {-54, 582, 1188, 756}},
      // Smaller than the grid: shrunk to fit.
      {320, 200, fillScreen, {-16, -12, 352, 224}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(layoutFor(c.windowWidth, c.windowHeight, c.fit), c.layout);
  }
}

TEST(WindowLayout, AtAWholeScaleEveryFramePixelIsASquareOfThatManyWindowPixels) {
  const WindowLayout layout = layoutFor(1600, 1000, WindowFit::wholeFrame);
  ASSERT_TRUE(layout.wholeScale());
  for (int x = 0; x < kFramePixelWidth; ++x) {
    ASSERT_EQ(layout.firstColumnOf(x), 96 + 2 * x);
    ASSERT_EQ(layout.frameColumnAt(96 + 2 * x), x);
    ASSERT_EQ(layout.frameColumnAt(96 + 2 * x + 1), x);
  }
  for (int y = 0; y < kFramePixelHeight; ++y) {
    ASSERT_EQ(layout.firstRowOf(y), 52 + 2 * y);
    ASSERT_EQ(layout.frameRowAt(52 + 2 * y + 1), y);
  }
  EXPECT_EQ(layout.frameColumnAt(95), -1);  // the margin left of the frame
  EXPECT_EQ(layout.frameColumnAt(96 + 1408), kFramePixelWidth);
}

// Nearest neighbour at any scale: the window pixels of each frame pixel follow one another,
// all of them as many as the scale says, give or take one, never blended.
TEST(WindowLayout, AtAnyScaleEachFramePixelCoversItsShareOfTheWindow) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {1920, 1080}, {1366, 768}, {1080, 1920}, {320, 200}, {1280, 800}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const WindowLayout layout = layoutFor(width, height, WindowFit::fillScreen);
    EXPECT_EQ(layout.firstColumnOf(0), layout.left);
    EXPECT_EQ(layout.firstColumnOf(kFramePixelWidth), layout.left + layout.width);
    EXPECT_EQ(layout.firstRowOf(kFramePixelHeight), layout.top + layout.height);
    const double scale = static_cast<double>(layout.width) / kFramePixelWidth;
    for (int x = 0; x < kFramePixelWidth; ++x) {
      const int first = layout.firstColumnOf(x);
      const int end = layout.firstColumnOf(x + 1);
      ASSERT_LE(end - first, static_cast<int>(scale) + 1) << "column " << x;
      ASSERT_GE(end - first, static_cast<int>(scale)) << "column " << x;
      for (int column = first; column < end; ++column) ASSERT_EQ(layout.frameColumnAt(column), x);
    }
    for (int y = 0; y < kFramePixelHeight; ++y) {
      for (int row = layout.firstRowOf(y); row < layout.firstRowOf(y + 1); ++row) {
        ASSERT_EQ(layout.frameRowAt(row), y);
      }
    }
  }
}

}  // namespace
}  // namespace platform
