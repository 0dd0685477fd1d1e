/*
 * Converts cell attributes to pens, and the step from one pen to another into a single escape
 * sequence. The nearest-colour table is searched out at compile time, so lookups at run time are
 * masked array reads. sgrChange compares the two pens as the chosen mode would show them, gathers
 * the numbers for what differs and joins them with semicolons. Nothing is remembered between
 * calls: the caller has to keep track of the terminal's pen and pass it in.
 */
#include "platform/terminal/palette.h"

#include "platform/terminal/escape_sequences.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using sequences::kCsi;
using sequences::kSgrFinal;

// SGR parameters.
constexpr int kSgrReset = 0;
constexpr int kSgrBold = 1;
constexpr int kSgrBlink = 5;
constexpr int kSgrNormalIntensity = 22;
constexpr int kSgrBlinkOff = 25;
constexpr int kSgrForegroundBase = 30;  // + ANSI colour
constexpr int kSgrBackgroundBase = 40;  // + ANSI colour
constexpr int kSgrExtendedForeground = 38;
constexpr int kSgrExtendedBackground = 48;
// The same number as blink; it selects the indexed form only because it follows 38 or 48.
constexpr int kSgrExtendedIndexed = 5;  // 38;5;n
constexpr int kSgrExtendedRgb = 2;      // 38;2;r;g;b

// ANSI numbers red as 1 and blue as 4; the PC the other way round.
constexpr std::array<int, 8> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

// The colours of the 256 palette from index 16 on, as xterm defines them: a 6 x 6 x 6 cube,
// then 24 greys.
constexpr std::uint32_t paletteRgb(int index) {
  constexpr std::array<int, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  if (index >= 232) {
    // Runs from 8 at index 232 to 238 at index 255, so the value fits one byte and the three
    // shifted copies do not overlap.
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (grey << 16) | (grey << 8) | grey;
  }
  // Needs an index of at least 16, or the subscripts go negative. Index 196 gives 180, so the
  // levels are 5, 0, 0 and the colour is 0xFF0000.
  const int cube = index - 16;
  return (static_cast<std::uint32_t>(kCubeLevels[cube / 36]) << 16) |
         (static_cast<std::uint32_t>(kCubeLevels[cube / 6 % 6]) << 8) |
         static_cast<std::uint32_t>(kCubeLevels[cube % 6]);
}

constexpr int squaredDistance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

// The nearest colour of the 256 palette to each PC colour, worked out while compiling.
constexpr std::array<int, 16> kNearest256 = [] {
  std::array<int, 16> nearest{};
  for (int color = 0; color < 16; ++color) {
    const std::uint32_t target = cgaRgb(color);
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      // Strictly less, so on a tie the lowest index stays.
      if (squaredDistance(paletteRgb(index), target) < squaredDistance(paletteRgb(best), target)) {
        best = index;
      }
    }
    nearest[static_cast<std::size_t>(color)] = best;
  }
  return nearest;
}();

bool containsWord(const char* value, std::string_view word) {
  // The null test must come first: a string_view cannot be built from a null pointer.
  return value != nullptr && std::string_view(value).find(word) != std::string_view::npos;
}

// `extended` serves the two richer modes and `base` only the 8-colour one. There, foreground 12
// becomes 30 + 1 = 31, the same as 4; its brightness has to come from the bold parameter that
// sgrChange adds.
void appendColor(std::vector<int>& parameters, ColorMode mode, int extended, int base, int color) {
  switch (mode) {
    case ColorMode::kTrueColor: {
      const std::uint32_t rgb = cgaRgb(color);
      parameters.insert(parameters.end(),
                        {extended, kSgrExtendedRgb, static_cast<int>(rgb >> 16),
                         static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)});
      break;
    }
    case ColorMode::kIndexed256:
      parameters.insert(parameters.end(), {extended, kSgrExtendedIndexed, nearest256(color)});
      break;
    case ColorMode::kAnsi8:
      parameters.push_back(base + ansiColor(color));
      break;
  }
}

// Only the 8-colour mode shows a bright foreground as bold.
bool drawnBold(ColorMode mode, const Pen& pen) {
  return mode == ColorMode::kAnsi8 && pen.foreground >= 8;
}

// Whether two PC colours look the same in `mode`: the 8-colour mode drops the bright bit.
bool sameColor(ColorMode mode, int a, int b) {
  return mode == ColorMode::kAnsi8 ? ansiColor(a) == ansiColor(b) : a == b;
}

}  // namespace

ColorMode detectColorMode(const char* term, const char* colorTerm) {
  // Tested before TERM, so a terminal announcing both gets 24-bit colour.
  if (containsWord(colorTerm, "truecolor") || containsWord(colorTerm, "24bit")) {
    return ColorMode::kTrueColor;
  }
  if (containsWord(term, "256color")) return ColorMode::kIndexed256;
  return ColorMode::kAnsi8;
}

ColorMode detectColorModeFromEnvironment() {
  return detectColorMode(std::getenv("TERM"), std::getenv("COLORTERM"));
}

int nearest256(int color) {
  return kNearest256[static_cast<std::size_t>(color & 15)];
}

int ansiColor(int color) {
  return kAnsiOfCga[static_cast<std::size_t>(color & 7)];
}

Pen penOfAttribute(std::uint8_t attribute) {
  // 0x9E gives foreground 14, background 1 and blink on.
  return Pen{static_cast<std::uint8_t>(attribute & 0x0F),
             static_cast<std::uint8_t>((attribute >> 4) & 0x07), (attribute & 0x80) != 0};
}

std::string sgrChange(ColorMode mode, bool fromKnown, const Pen& from, const Pen& to) {
  std::vector<int> parameters;
  // Parameters take effect from left to right, so the reset must lead. It also turns bold and
  // blink off, which is why both count as off below when the old pen is unknown.
  if (!fromKnown) parameters.push_back(kSgrReset);
  const bool wasBold = fromKnown && drawnBold(mode, from);
  const bool wasBlinking = fromKnown && from.blink;
  // In the 8-colour mode, going from foreground 4 to 12 sends just this bold parameter, since both
  // share one ANSI colour.
  if (drawnBold(mode, to) != wasBold) {
    parameters.push_back(wasBold ? kSgrNormalIntensity : kSgrBold);
  }
  if (to.blink != wasBlinking) parameters.push_back(wasBlinking ? kSgrBlinkOff : kSgrBlink);
  if (!fromKnown || !sameColor(mode, from.foreground, to.foreground)) {
    appendColor(parameters, mode, kSgrExtendedForeground, kSgrForegroundBase, to.foreground);
  }
  if (!fromKnown || !sameColor(mode, from.background, to.background)) {
    appendColor(parameters, mode, kSgrExtendedBackground, kSgrBackgroundBase, to.background);
  }
  // A sequence without parameters would act as a reset, so no change has to yield an empty string.
  if (parameters.empty()) return {};
  std::string sequence(kCsi);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) sequence += ';';
    sequence += std::to_string(parameters[i]);
  }
  sequence += kSgrFinal;
  return sequence;
}

}  // namespace platform
