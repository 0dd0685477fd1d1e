#include "tools/icon/web_icons.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pixels/icon_picture.h"
#include "tools/png/png_writer.h"

namespace {

constexpr int kMaskableSize = 512;
// The picture's scale in the maskable icon: 256 of its 512 pixels, so that even its corners
// stay inside the middle circle of 80 % of the width that a mask may leave.
constexpr int kMaskableScale = 4;

bool write(const std::filesystem::path& path, int size, const std::vector<std::uint32_t>& pixels) {
  if (png::writeRgb(path.string(), size, size, pixels)) return true;
  std::fprintf(stderr, "numerandia_icon: cannot write %s\n", path.string().c_str());
  return false;
}

// The icon's picture in the middle of a square of its own border colour.
std::vector<std::uint32_t> maskablePixels() {
  const platform::IconPicture icon = platform::iconPicture(kMaskableScale);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kMaskableSize) * kMaskableSize,
                                    icon.pixels.front());
  const int offset = (kMaskableSize - icon.size) / 2;
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      pixels[static_cast<std::size_t>(y + offset) * kMaskableSize + (x + offset)] =
          icon.pixels[static_cast<std::size_t>(y) * icon.size + x];
    }
  }
  return pixels;
}

}  // namespace

bool writeWebIcons(const std::filesystem::path& directory) {
  std::error_code failed;
  std::filesystem::create_directories(directory, failed);
  struct Plain {
    const char* name;
    int scale;
  };
  for (const Plain& plain :
       {Plain{"favicon.png", 1}, Plain{"icon-192.png", 3}, Plain{"icon-512.png", 8}}) {
    const platform::IconPicture icon = platform::iconPicture(plain.scale);
    if (!write(directory / plain.name, icon.size, icon.pixels)) return false;
  }
  return write(directory / "icon-maskable-512.png", kMaskableSize, maskablePixels());
}
