// Writes the glyph table of the PC's screen from a Unicode-encoded PCF font: a C++ source that
// defines platform::kCp437Glyphs (declared in platform/pixels/cp437_glyphs.h), one 8 x 16
// bitmap for each of the 256 codes of code page 437, each the font's glyph of the character
// the code shows (platform/cp437.h). Fails, naming them, if the font lacks one of those
// characters, and if its cell is not 8 x 16.
//
//   glyph_table <font.pcf> <output.cpp> [<name of the font for the comment>]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "tools/glyph_table/pcf_font.h"

namespace {

constexpr int kCodes = 256;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

std::string readFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw glyph_table::PcfError(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string tableSource(const glyph_table::PcfFont& font, const std::string& fontName) {
  std::ostringstream out;
  out << "// Generated at build time by tools/glyph_table from " << fontName << ".\n"
      << "// Do not edit; the glyphs are not kept in the repository.\n"
      << "#include \"platform/pixels/cp437_glyphs.h\"\n\n"
      << "namespace platform {\n\n"
      << "const std::array<GlyphBitmap, 256> kCp437Glyphs = {{\n";
  std::string missing;
  for (int code = 0; code < kCodes; ++code) {
    const auto glyph = font.glyphOf(platform::cp437CodePoint(static_cast<std::uint8_t>(code)));
    if (!glyph) {
      missing += " " + std::to_string(code);
      continue;
    }
    out << "    {{";
    for (int row = 0; row < kCellHeight; ++row) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02x", glyph->rows[static_cast<std::size_t>(row)]);
      out << (row == 0 ? "" : ", ") << byte;
    }
    out << "}},  // " << code << "\n";
  }
  if (!missing.empty()) {
    throw glyph_table::PcfError("the font has no glyph for the characters of codes" + missing);
  }
  out << "}};\n\n}  // namespace platform\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: glyph_table <font.pcf> <output.cpp> [<font name>]\n");
    return 2;
  }
  try {
    const glyph_table::PcfFont font(readFile(argv[1]));
    if (font.stringProperty("CHARSET_REGISTRY") != "ISO10646") {
      throw glyph_table::PcfError("the font is not encoded in Unicode (ISO10646)");
    }
    if (font.cellWidth() != kCellWidth || font.cellHeight() != kCellHeight ||
        !font.constantWidth()) {
      throw glyph_table::PcfError("the font's cell is " + std::to_string(font.cellWidth()) + " x " +
                                  std::to_string(font.cellHeight()) + ", not a constant 8 x 16");
    }
    const std::string source = tableSource(font, argc == 4 ? argv[3] : argv[1]);
    // Written beside the output and renamed over it, so a failed run leaves no half table.
    const std::string partial = std::string(argv[2]) + ".partial";
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file << source;
      if (!file.flush()) throw glyph_table::PcfError("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), argv[2]) != 0) {
      throw glyph_table::PcfError(std::string("cannot write ") + argv[2]);
    }
  } catch (const glyph_table::PcfError& error) {
    std::fprintf(stderr, "glyph_table: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
