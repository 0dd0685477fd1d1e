// Writes the program's icon, drawn by the pixel renderer from the game's own screen, in the
// layout of the desktop's icon theme:
//   <directory>/<size>x<size>/apps/numerandia.png  for each size below, and
//   <directory>/scalable/apps/numerandia.svg       the same picture, each pixel a square.
//
// With --web, the web app's icons instead (tools/icon/web_icons.h).
//
//   numerandia_icon <directory>
//   numerandia_icon --web <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/pixels/icon_picture.h"
#include "tools/icon/icon_svg.h"
#include "tools/icon/web_icons.h"
#include "tools/png/png_writer.h"

namespace {

// The sizes desktops look for in an icon theme.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::filesystem::path themeFolder(const char* root, const std::string& size) {
  const std::filesystem::path folder = std::filesystem::path(root) / size / "apps";
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  return folder;
}

bool writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--web") return writeWebIcons(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: numerandia_icon [--web] <directory>\n");
    return 2;
  }
  for (const int size : kSizes) {
    const platform::IconPicture icon = platform::iconPictureOfSize(size);
    const std::string side = std::to_string(size);
    const std::string path = (themeFolder(argv[1], side + "x" + side) / "numerandia.png").string();
    if (!png::writeRgb(path, icon.size, icon.size, icon.pixels)) {
      std::fprintf(stderr, "numerandia_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const std::filesystem::path svg = themeFolder(argv[1], "scalable") / "numerandia.svg";
  if (!writeText(svg, icon_svg::svgOf(platform::iconPicture()))) {
    std::fprintf(stderr, "numerandia_icon: cannot write %s\n", svg.c_str());
    return 1;
  }
  return 0;
}
