// Draws pictures of the game's screens as SVG files, from games played on the simulated
// machine:  screen_svg <directory>  writes screen-menu.svg, screen-question.svg and
// screen-score.svg there.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tools/screen_svg/game_screens.h"
#include "tools/screen_svg/svg_screen.h"

namespace {

// Holds the function rather than its screen, so each game is played only when its picture is due,
// inside main's try block.
struct Picture {
  const char* file;
  const char* title;
  std::function<console::TextScreen()> screen;
};

// One check is enough: a stream that failed to open or to take the contents stays failed, and
// flush brings out errors held back by buffering.
void write(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const Picture pictures[] = {
      {"screen-menu.svg", "Numerandia: the menu at start-up", screen_svg::startUpMenu},
      {"screen-question.svg", "Numerandia: a question under the countdown, its answer typed",
       screen_svg::questionWithTypedAnswer},
      {"screen-score.svg", "Numerandia: the final score", screen_svg::finalScore},
  };
  try {
    const std::filesystem::path directory(argv[1]);
    std::filesystem::create_directories(directory);
    for (const Picture& picture : pictures) {
      // The temporary screen lives until the end of this statement, which covers the painter's
      // reference to it. If a later picture throws, the files already written remain and their
      // names have been printed.
      write(directory / picture.file, screen_svg::screenToSvg(picture.screen(), picture.title));
      std::printf("%s\n", (directory / picture.file).c_str());
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "screen_svg: %s\n", failure.what());
    return 1;
  }
  return 0;
}
