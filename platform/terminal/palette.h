// The 16 colours of the PC's colour text screen, as a terminal can show them, and the
// select-graphic-rendition (SGR) sequences that switch between them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc_colors.h"

namespace platform {

// How many colours the terminal can show.
enum class ColorMode {
  kTrueColor,   // 24-bit: the exact PC colours
  kIndexed256,  // the xterm 256-colour palette: the nearest entry of its fixed part
  kAnsi8,       // the 8 ANSI colours; bright foregrounds drawn bold (the Linux console's way)
};

// The mode a terminal announces through its environment: COLORTERM "truecolor" or "24bit"
// gives 24-bit colour; a TERM containing "256color" the 256 palette; anything else (linux,
// vt100, xterm, unset) the 8 ANSI colours. Null pointers stand for unset variables.
ColorMode detectColorMode(const char* term, const char* colorTerm);
// The same, read from this process's environment.
ColorMode detectColorModeFromEnvironment();

// The index in the 256-colour palette (16..255, the part whose colours do not depend on the
// terminal's theme) nearest to PC colour `color`.
int nearest256(int color);

// The ANSI colour number (0..7: black, red, green, yellow, blue, magenta, cyan, white) of the
// PC colour `color` with its bright bit dropped. The PC counts blue as 1, ANSI as 4.
int ansiColor(int color);

// What a cell looks like apart from its glyph. `background` may be 0..15 (the border is a
// background of any colour; cells use 0..7).
struct Pen {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The pen of a cell attribute: bits 0-3 foreground, 4-6 background, 7 blink.
Pen penOfAttribute(std::uint8_t attribute);

// The shortest SGR sequence (empty if none is needed) that takes a terminal from pen `from`
// to pen `to` in `mode`. `fromKnown` false means the terminal's pen is unknown (at the start,
// after a reset): the sequence then sets everything from the terminal's defaults.
std::string sgrChange(ColorMode mode, bool fromKnown, const Pen& from, const Pen& to);

}  // namespace platform
