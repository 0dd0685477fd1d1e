// What the web page's end-to-end tests compare the browser with, from the native build: the
// pixel renderer's frames of a game played on the simulated machine, with the tones it
// sounded, and the renderer's geometry and glyphs for reading a canvas back as text.
//
//   web_expected_frames geometry        the frame's size, the border, the cell size, the
//                                       256 glyphs (16 rows each, the high bit leftmost)
//   web_expected_frames game KEYS [MS]  KEYS typed ahead at the start (each character one
//                                       key, "\r" Enter), the game run until it waits for
//                                       a key more (its tones then sound to their end) or
//                                       ends (its last screen as the page shows it, the
//                                       cursor shown again): the screen's rows, its frames
//                                       in every blink phase it can show, the tones; with
//                                       MS, the screen shown MS milliseconds after the start
//
// Prints one JSON object on the standard output; frames are base64 of 3 bytes (red, green,
// blue) a pixel, row by row from the top left.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pixels/cp437_glyphs.h"
#include "platform/pixels/screen_pixels.h"
#include "support/simulated_machine.h"
#include "support/window_session.h"

namespace {

using platform::PixelFrame;

// Longer than any tune the game plays and the idle count after it (three seconds).
constexpr std::uint64_t kTicksToFinishTones = 1748;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) |
                                (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string rgbOf(const PixelFrame& frame) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(frame.pixels.size() * 3);
  for (const std::uint32_t pixel : frame.pixels) {
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<std::uint8_t>(pixel));
  }
  return base64(bytes);
}

// The codes of a row as a JSON array.
std::string codesOf(const console::TextScreen& screen, int row) {
  std::string out = "[";
  for (int column = 1; column <= console::TextScreen::maxColumns; ++column) {
    if (column > 1) out += ",";
    out += std::to_string(screen.cell(row, column).code);
  }
  return out + "]";
}

int printGeometry() {
  std::printf("{\"frameWidth\":%d,\"frameHeight\":%d,\"borderX\":%d,\"borderY\":%d,",
              platform::kFramePixelWidth, platform::kFramePixelHeight, platform::kBorderPixelsX,
              platform::kBorderPixelsY);
  std::printf("\"cellWidth\":%d,\"cellHeight\":%d,\"rows\":%d,\"columns\":%d,\"glyphs\":[",
              platform::kGlyphWidth, platform::kGlyphHeight, console::TextScreen::screenRows,
              console::TextScreen::maxColumns);
  for (std::size_t code = 0; code < platform::kCp437Glyphs.size(); ++code) {
    std::printf("%s[", code > 0 ? "," : "");
    for (std::size_t row = 0; row < platform::kCp437Glyphs[code].size(); ++row) {
      std::printf("%s%d", row > 0 ? "," : "", platform::kCp437Glyphs[code][row]);
    }
    std::printf("]");
  }
  std::printf("]}\n");
  return 0;
}

// The screen as the display last showed it by `at`.
const console::TextScreen& screenAt(const support::SimulatedMachine& machine, support::Micros at) {
  const console::TextScreen* shown = &machine.screen();
  for (const support::Frame& frame : machine.display.frames()) {
    if (frame.at <= at) shown = &frame.screen;
  }
  return *shown;
}

int printGame(std::string_view keys, std::optional<support::Micros> at) {
  support::SimulatedMachine machine;
  machine.type(support::Micros(0), keys);
  bool ended = false;
  int status = 0;
  try {
    status = machine.runGame();
    ended = true;
  } catch (const support::ScriptExhausted&) {
    // The tones queued by then sound to their end while the game waits.
    machine.tones.runTicks(kTicksToFinishTones);
  }
  console::TextScreen screen = at ? screenAt(machine, *at) : machine.screen();
  // The last screen as the page shows it: the cursor shown again at the print position.
  if (ended && !at) screen.setCursorShown(true);
  std::printf("{\"ended\":%s,\"status\":%d,\"rows\":[", ended ? "true" : "false", status);
  for (int row = 1; row <= console::TextScreen::screenRows; ++row) {
    std::printf("%s%s", row > 1 ? "," : "", codesOf(screen, row).c_str());
  }
  std::printf("],\"frames\":[");
  const std::vector<PixelFrame> frames = support::framesOf(screen);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::printf("%s\"%s\"", i > 0 ? "," : "", rgbOf(frames[i]).c_str());
  }
  std::printf("],\"tones\":[");
  const auto tones = machine.tones.tones();
  for (std::size_t i = 0; i < tones.size(); ++i) {
    std::printf("%s{\"divisor\":%d,\"ticks\":%llu}", i > 0 ? "," : "", tones[i].divisor,
                static_cast<unsigned long long>(tones[i].ticks()));
  }
  std::printf("]}\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "geometry" && argc == 2) return printGeometry();
  if (mode == "game" && argc == 3) return printGame(argv[2], std::nullopt);
  if (mode == "game" && argc == 4) {
    return printGame(argv[2], std::chrono::milliseconds(std::strtoll(argv[3], nullptr, 10)));
  }
  std::fprintf(stderr, "usage: web_expected_frames geometry | game KEYS [MS]\n");
  return 2;
}
