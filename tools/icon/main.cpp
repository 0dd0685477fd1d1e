// Writes the program's icon, drawn by the pixel renderer from the game's own screen, as PNG
// files in the layout of the desktop's icon theme:
//   <directory>/<size>x<size>/apps/numerandia.png  for each size below.
//
// With --web, the web app's icons instead (tools/icon/web_icons.h).
//
//   numerandia_icon <directory>
//   numerandia_icon --web <directory>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/pixels/icon_picture.h"
#include "tools/icon/web_icons.h"
#include "tools/png/png_writer.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--web") return writeWebIcons(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: numerandia_icon [--web] <directory>\n");
    return 2;
  }
  for (const int scale : {1, 2, 4}) {
    const platform::IconPicture icon = platform::iconPicture(scale);
    const std::string size = std::to_string(icon.size);
    const std::filesystem::path directory =
        std::filesystem::path(argv[1]) / (size + "x" + size) / "apps";
    std::error_code failed;
    std::filesystem::create_directories(directory, failed);
    const std::string path = (directory / "numerandia.png").string();
    if (failed || !png::writeRgb(path, icon.size, icon.size, icon.pixels)) {
      std::fprintf(stderr, "numerandia_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
