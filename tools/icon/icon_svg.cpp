/*
 * Turns a square icon into SVG text by laying one rectangle for each patch of colour over a
 * full-size background rectangle. The commonest colour has to be chosen first, because the
 * row-by-row scan leaves out its pixels and relies on the background to show them. The patches
 * never overlap, so their order does not affect the picture.
 */
#include "tools/icon/icon_svg.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace icon_svg {

namespace {

struct Run {
  int x, y, width, height;
  std::uint32_t rgb;
};

std::string hex(std::uint32_t rgb) {
  // Exactly enough for the hash sign, six digits and the terminating zero; the mask keeps higher
  // bits from adding digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

std::uint32_t mostCommon(const std::vector<std::uint32_t>& pixels) {
  std::map<std::uint32_t, int> counts;
  for (const std::uint32_t rgb : pixels) ++counts[rgb];
  std::uint32_t best = 0;
  int bestCount = -1;
  // Colours come in ascending order and only a larger count replaces the best, so a tie goes to
  // the lowest value.
  for (const auto& [rgb, count] : counts) {
    if (count > bestCount) best = rgb, bestCount = count;
  }
  return best;
}

// The runs of pixels not of `background`, each as tall as it repeats on the rows below.
std::vector<Run> runsOf(const platform::IconPicture& icon, std::uint32_t background) {
  const auto at = [&](int x, int y) {
    return icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) +
                       static_cast<std::size_t>(x)];
  };
  std::vector<Run> runs;
  // Held as indices because push_back on `runs` may move its elements.
  std::vector<std::size_t> open;  // the runs that reach the row above
  for (int y = 0; y < icon.size; ++y) {
    std::vector<std::size_t> reaching;
    for (int x = 0; x < icon.size;) {
      const std::uint32_t rgb = at(x, y);
      int end = x + 1;
      while (end < icon.size && at(end, y) == rgb) ++end;
      if (rgb != background) {
        bool joined = false;
        for (const std::size_t i : open) {
          Run& above = runs[i];
          // A run at x 4 of width 3 on rows 2 and 3 becomes one of height 2; were it 4 wide on row
          // 3, a second would start.
          if (above.x == x && above.width == end - x && above.rgb == rgb) {
            ++above.height;
            reaching.push_back(i);
            joined = true;
            break;
          }
        }
        if (!joined) {
          runs.push_back({x, y, end - x, 1, rgb});
          reaching.push_back(runs.size() - 1);
        }
      }
      x = end;
    }
    // A run that this row did not continue drops out, so its like below a gap starts a new
    // rectangle.
    open = std::move(reaching);
  }
  return runs;
}

}  // namespace

std::string svgOf(const platform::IconPicture& icon) {
  const std::string side = std::to_string(icon.size);
  const std::uint32_t background = mostCommon(icon.pixels);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side +
      "\" shape-rendering=\"crispEdges\">\n"
      "<title>Numerandia</title>\n"
      "<rect width=\"" +
      side + "\" height=\"" + side + "\" fill=\"" + hex(background) + "\"/>\n";
  for (const Run& run : runsOf(icon, background)) {
    svg += "<rect x=\"" + std::to_string(run.x) + "\" y=\"" + std::to_string(run.y) +
           "\" width=\"" + std::to_string(run.width) + "\" height=\"" + std::to_string(run.height) +
           "\" fill=\"" + hex(run.rgb) + "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace icon_svg
