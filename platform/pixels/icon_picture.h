// The program's icon: a corner of the game's own screen as the renderer draws it, the border
// above and to the left of a sum in yellow on red with the cursor after it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct IconPicture {
  static constexpr int kSize = 64;  // pixels a side at scale 1
  int size = kSize;
  std::vector<std::uint32_t> pixels;  // size x size, row by row, each 0xRRGGBB
};

// The icon `scale` times kSize pixels a side, every pixel of the picture a square of `scale`.
IconPicture iconPicture(int scale = 1);

// The icon `size` pixels a side: above kSize a whole multiple of it as iconPicture() draws
// it; below, each pixel the average of the part of the kSize picture it covers, as a desktop
// shrinks a picture.
IconPicture iconPictureOfSize(int size);

}  // namespace platform
