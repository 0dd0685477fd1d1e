// The icon as a scalable picture: an SVG document in which each of its pixels is a square,
// drawn with crisp edges, so that it shows the same picture at any size.
#pragma once

#include <string>

#include "platform/pixels/icon_picture.h"

namespace icon_svg {

// The whole document: the most common colour as the background, then each run of pixels of
// another colour along a row as one rectangle, runs that repeat on the rows below joined.
std::string svgOf(const platform::IconPicture& icon);

}  // namespace icon_svg
