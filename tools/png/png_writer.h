// Writes pictures as PNG files (8-bit RGB), for the build's icons and the pictures of the
// window in the documentation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

// Writes `pixels` (width x height, row by row, each 0xRRGGBB) to `path`. False when the file
// cannot be written.
bool writeRgb(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels);

}  // namespace png
