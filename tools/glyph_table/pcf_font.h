// A reader for the glyphs of a bitmap font in the X11 portable compiled format (PCF), as Debian
// installs its X fonts (decompressed first): the table of contents, the string properties, the
// encoding table that maps characters to glyphs, the metrics and the bitmaps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glyph_table {

struct PcfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One glyph in the font's cell: `rows[y]` holds pixel (x, y) in bit (cellWidth - 1 - x), so
// that for a cell 8 pixels wide the high bit is the leftmost pixel.
struct CellGlyph {
  std::vector<std::uint32_t> rows;
};

class PcfFont {
 public:
  // Parses the bytes of a whole PCF file. Throws PcfError on anything malformed or beyond
  // what a character-cell font holds (glyphs wider than 32 pixels).
  explicit PcfFont(std::string_view bytes);

  // The cell every glyph is drawn in: the widest advance, and the font's ascent plus descent.
  int cellWidth() const { return cellWidth_; }
  int cellHeight() const { return fontAscent_ + fontDescent_; }
  // Whether every glyph advances by the same width (a character-cell font).
  bool constantWidth() const { return constantWidth_; }

  // A property whose value is a string (CHARSET_REGISTRY, FAMILY_NAME...), if the font has it.
  std::optional<std::string> stringProperty(std::string_view name) const;

  // The glyph of `character` placed in the cell, or nothing when the encoding gives it none.
  // The character is a number in the font's encoding: for a two-byte encoding such as
  // ISO10646 (Unicode), the first byte times 256 plus the second.
  std::optional<CellGlyph> glyphOf(char32_t character) const;

 private:
  struct Metrics {
    int leftBearing, rightBearing, width, ascent, descent;
  };
  struct Table {
    std::uint32_t format;
    std::uint32_t size;
    std::uint32_t offset;
  };

  void readMetrics(const Table& table);
  void readBitmaps(const Table& table);
  void readEncodings(const Table& table);
  void readAccelerators(const Table& table);
  void readProperties(const Table& table);

  std::string bytes_;
  std::map<std::uint32_t, Table> tables_;
  std::vector<Metrics> metrics_;
  std::vector<std::uint32_t> bitmapOffsets_;
  std::string_view bitmapData_;
  std::uint32_t bitmapFormat_ = 0;
  std::map<std::string, std::string, std::less<>> stringProperties_;
  // The encoding: the glyph of every first byte firstRow_..lastRow_ and second byte
  // firstColumn_..lastColumn_, row by row; kNoGlyph for none.
  int firstColumn_ = 0, lastColumn_ = -1, firstRow_ = 0, lastRow_ = -1;
  std::vector<std::uint16_t> glyphIndices_;
  int fontAscent_ = 0;
  int fontDescent_ = 0;
  int cellWidth_ = 0;
  bool constantWidth_ = false;
};

}  // namespace glyph_table
