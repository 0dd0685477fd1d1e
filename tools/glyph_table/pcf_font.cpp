/*
 * Decodes a bitmap font held in memory into pixel rows for one character at a time. The
 * constructor indexes the tables by type, then reads them in a fixed order, because the bitmap and
 * encoding readers check their counts against the metrics. Each reader walks its table with a
 * TableReader, which learns the byte order from the table's first word. Pixels stay packed until
 * glyphOf turns a character into a glyph index, finds that glyph's bitmap and copies its set bits
 * into the cell. Failed checks throw PcfError; those on a glyph's bitmap position wait until
 * glyphOf.
 */
#include "tools/glyph_table/pcf_font.h"

#include <algorithm>

namespace glyph_table {

namespace {

// Split into two literals because a hex escape swallows every hex digit that follows: written as
// one, the f and c would become part of the escape.
constexpr std::string_view kMagic =
    "\x01"
    "fcp";

// Table types of the table of contents.
constexpr std::uint32_t kProperties = 1u << 0;
constexpr std::uint32_t kAccelerators = 1u << 1;
constexpr std::uint32_t kMetrics = 1u << 2;
constexpr std::uint32_t kBitmaps = 1u << 3;
constexpr std::uint32_t kEncodings = 1u << 5;
constexpr std::uint32_t kBdfAccelerators = 1u << 8;

// Bits of a table's format word, which itself is always least significant byte first.
constexpr std::uint32_t kGlyphPadMask = 3u;  // rows padded to 1, 2, 4 or 8 bytes
constexpr std::uint32_t kMostSignificantByte = 1u << 2;
constexpr std::uint32_t kMostSignificantBit = 1u << 3;
constexpr std::uint32_t kScanUnitMask = 3u << 4;  // bytes swapped in units of 1, 2, 4, 8
constexpr std::uint32_t kCompressedMetrics = 0x100u;
// The low eight bits carry byte order, bit order and padding, which vary within one layout, so
// only the upper bits tell layouts apart. A format word of 0x0e still counts as the default
// format.
constexpr std::uint32_t kFormatMask = 0xffffff00u;
constexpr std::uint32_t kDefaultFormat = 0u;

constexpr std::uint16_t kNoGlyph = 0xffff;
// A cell row is one 32-bit word, so a wider cell would push the shift in glyphOf past the word's
// last bit.
constexpr int kMaxCellWidth = 32;

// Reads the numbers of one table in its byte order.
class TableReader {
 public:
  TableReader(std::string_view bytes, std::uint32_t offset, std::uint32_t size) {
    if (offset > bytes.size()) throw PcfError("a table starts past the end of the file");
    // Fonts are found whose last table says it is longer than what is left of the file
    // (rounded up); reading past the end is caught by need() all the same.
    bytes_ = bytes.substr(offset, size);
    // Read explicitly as little-endian because bigEndian_ is not known until this word is decoded.
    // It also moves the position to 4, so a caller's first read gets the field after the format.
    format_ = littleEndian(4);
    bigEndian_ = (format_ & kMostSignificantByte) != 0;
  }

  std::uint32_t format() const { return format_; }
  std::uint32_t u32() { return bigEndian_ ? bigEndian(4) : littleEndian(4); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint16_t u16() {
    return static_cast<std::uint16_t>(bigEndian_ ? bigEndian(2) : littleEndian(2));
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint8_t u8() { return static_cast<std::uint8_t>(littleEndian(1)); }
  void skip(std::size_t count) {
    need(count);
    at_ += count;
  }
  // Does not move the position, and reaches to the end of the table, so callers cut it to the size
  // they have read.
  std::string_view rest() const { return bytes_.substr(at_); }

 private:
  void need(std::size_t count) const {
    // The position never passes the end, so the subtraction cannot wrap; adding `count` to the
    // position instead could overflow for a huge count.
    if (bytes_.size() - at_ < count) throw PcfError("a table ends too early");
  }
  std::uint32_t littleEndian(std::size_t count) {
    need(count);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The inner cast matters where char is signed: a byte such as 0x80 would otherwise widen to
      // 0xffffff80 and set all the higher bits.
      value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + i])) << (8 * i);
    }
    at_ += count;
    return value;
  }
  std::uint32_t bigEndian(std::size_t count) {
    need(count);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[at_ + i]);
    }
    at_ += count;
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::uint32_t format_ = 0;
  bool bigEndian_ = false;
};

std::uint32_t readLittleEndian32(std::string_view bytes, std::size_t at) {
  if (bytes.size() < at + 4) throw PcfError("the table of contents ends too early");
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

void requireFormat(const TableReader& reader, std::uint32_t expected, const char* what) {
  if ((reader.format() & kFormatMask) != expected) {
    throw PcfError(std::string("the ") + what + " table has a format this reader does not know");
  }
}

// The byte at `index` of a row, after undoing the byte swaps of the bitmap's scan unit.
std::uint8_t rowByte(std::string_view row, std::size_t index, std::uint32_t format) {
  const std::size_t unit = std::size_t{1} << ((format & kScanUnitMask) >> 4);
  const bool swapped = (format & kMostSignificantByte) == 0 && unit > 1;
  const std::size_t at = swapped ? (index / unit) * unit + (unit - 1 - index % unit) : index;
  return static_cast<std::uint8_t>(row[at]);
}

// Mirrors a byte so that its lowest bit becomes the highest: 0x06 has bits 1 and 2 set, which turn
// into 0x40 and 0x20, giving 0x60.
std::uint8_t reversedBits(std::uint8_t byte) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1u << bit)) reversed |= static_cast<std::uint8_t>(0x80u >> bit);
  }
  return reversed;
}

}  // namespace

PcfFont::PcfFont(std::string_view bytes) : bytes_(bytes) {
  if (bytes_.substr(0, kMagic.size()) != kMagic) throw PcfError("not a PCF font");
  const std::uint32_t count = readLittleEndian32(bytes_, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 16 bytes follow the 8 bytes of magic and count, so entry 1 starts at 24. If a
    // type occurs twice, the later entry replaces the earlier.
    const std::size_t entry = 8 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t type = readLittleEndian32(bytes_, entry);
    tables_[type] =
        Table{readLittleEndian32(bytes_, entry + 4), readLittleEndian32(bytes_, entry + 8),
              readLittleEndian32(bytes_, entry + 12)};
  }
  for (const std::uint32_t type : {kMetrics, kBitmaps, kEncodings}) {
    if (!tables_.count(type)) throw PcfError("a table the glyphs need is missing");
  }
  // The BDF accelerators win when both tables are present; the plain ones are only the fallback.
  const auto accelerators = tables_.count(kBdfAccelerators) ? tables_.find(kBdfAccelerators)
                                                            : tables_.find(kAccelerators);
  if (accelerators == tables_.end()) throw PcfError("the font has no accelerator table");
  readAccelerators(accelerators->second);
  // Must come before the bitmaps and encodings: both compare against metrics_.size(), which is
  // zero until this has run.
  readMetrics(tables_.at(kMetrics));
  readBitmaps(tables_.at(kBitmaps));
  readEncodings(tables_.at(kEncodings));
  if (tables_.count(kProperties)) readProperties(tables_.at(kProperties));
}

void PcfFont::readProperties(const Table& table) {
  TableReader reader(bytes_, table.offset, table.size);
  requireFormat(reader, kDefaultFormat, "properties");
  struct Entry {
    std::uint32_t nameOffset;
    bool isString;
    std::uint32_t value;
  };
  std::vector<Entry> entries(reader.u32());
  // Elements of a braced list are evaluated left to right, so the three reads follow the order of
  // the fields in the file; function arguments would not promise that.
  for (Entry& entry : entries) entry = {reader.u32(), reader.u8() != 0, reader.u32()};
  // The entries are padded to a multiple of four bytes, then the strings follow.
  if (entries.size() % 4 != 0) reader.skip(4 - entries.size() % 4);
  const std::uint32_t stringsSize = reader.u32();
  const std::string_view strings = reader.rest().substr(0, stringsSize);
  const auto stringAt = [&](std::uint32_t offset) {
    if (offset >= strings.size()) throw PcfError("a property's string is outside the table");
    // Without a terminating zero, find gives npos and the string runs to the end of the string
    // area.
    const std::string_view rest = strings.substr(offset);
    return std::string(rest.substr(0, rest.find('\0')));
  };
  // Properties with a numeric value are passed over, and a repeated name keeps its last value.
  for (const Entry& entry : entries) {
    if (entry.isString) stringProperties_[stringAt(entry.nameOffset)] = stringAt(entry.value);
  }
}

std::optional<std::string> PcfFont::stringProperty(std::string_view name) const {
  const auto found = stringProperties_.find(name);
  if (found == stringProperties_.end()) return std::nullopt;
  return found->second;
}

void PcfFont::readAccelerators(const Table& table) {
  TableReader reader(bytes_, table.offset, table.size);
  reader.skip(1 + 1 + 1);  // noOverlap, constantMetrics, terminalFont
  constantWidth_ = reader.u8() != 0;
  reader.skip(1 + 1 + 1 + 1);  // inkInside, inkMetrics, drawDirection, padding
  fontAscent_ = reader.i32();
  fontDescent_ = reader.i32();
  // glyphOf allocates cellHeight() rows, so the sum has to be positive.
  if (fontAscent_ < 0 || fontDescent_ < 0 || fontAscent_ + fontDescent_ <= 0) {
    throw PcfError("the font's ascent and descent make no cell");
  }
}

void PcfFont::readMetrics(const Table& table) {
  TableReader reader(bytes_, table.offset, table.size);
  // The compressed form has a 16-bit count and one byte per field, stored with 0x80 added: 0x85
  // means 5 and 0x7e means -2. The default form has a 32-bit count and 16-bit fields.
  const bool compressed = (reader.format() & kFormatMask) == kCompressedMetrics;
  if (!compressed) requireFormat(reader, kDefaultFormat, "metrics");
  const std::size_t count = compressed ? reader.u16() : reader.u32();
  metrics_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Metrics metrics{};
    if (compressed) {
      metrics = {reader.u8() - 0x80, reader.u8() - 0x80, reader.u8() - 0x80, reader.u8() - 0x80,
                 reader.u8() - 0x80};
    } else {
      metrics = {reader.i16(), reader.i16(), reader.i16(), reader.i16(), reader.i16()};
      reader.skip(2);  // attributes
    }
    // Ascent or descent may be negative alone, as for a glyph wholly above the baseline; only
    // their sum, the number of bitmap rows, may not. Equal bearings are accepted and give a glyph
    // without pixels.
    if (metrics.rightBearing < metrics.leftBearing ||
        metrics.rightBearing - metrics.leftBearing > kMaxCellWidth ||
        metrics.ascent + metrics.descent < 0) {
      throw PcfError("a glyph's metrics make no bitmap");
    }
    cellWidth_ = std::max(cellWidth_, metrics.width);
    metrics_.push_back(metrics);
  }
  // Also rejects a font without glyphs, whose cell width is still 0 here.
  if (cellWidth_ <= 0 || cellWidth_ > kMaxCellWidth) throw PcfError("the cell is too wide");
}

void PcfFont::readBitmaps(const Table& table) {
  TableReader reader(bytes_, table.offset, table.size);
  requireFormat(reader, kDefaultFormat, "bitmap");
  bitmapFormat_ = reader.format();
  const std::uint32_t count = reader.u32();
  if (count != metrics_.size()) throw PcfError("bitmaps and metrics count different glyphs");
  bitmapOffsets_.reserve(count);
  // The offsets are stored unchecked; glyphOf compares them with the data once it knows the
  // glyph's size.
  for (std::uint32_t i = 0; i < count; ++i) bitmapOffsets_.push_back(reader.u32());
  std::uint32_t sizes[4];
  // The table gives the data size for each of the four row paddings, and the format's low two bits
  // select the one that applies. All four must be read to reach the data behind them.
  for (std::uint32_t& size : sizes) size = reader.u32();
  const std::string_view data = reader.rest();
  const std::uint32_t size = sizes[bitmapFormat_ & kGlyphPadMask];
  if (size > data.size()) throw PcfError("the bitmap data ends too early");
  // A view into bytes_, not a copy, so it depends on that string staying in place.
  bitmapData_ = data.substr(0, size);
}

void PcfFont::readEncodings(const Table& table) {
  TableReader reader(bytes_, table.offset, table.size);
  requireFormat(reader, kDefaultFormat, "encoding");
  firstColumn_ = reader.i16();
  lastColumn_ = reader.i16();
  firstRow_ = reader.i16();
  lastRow_ = reader.i16();
  reader.skip(2);  // the default character
  if (firstColumn_ < 0 || lastColumn_ > 255 || firstRow_ < 0 || lastRow_ > 255) {
    throw PcfError("the encoding's byte ranges go beyond a byte");
  }
  // A last value below the first yields no slots, and glyphOf then finds no character inside the
  // range.
  const int columns = std::max(0, lastColumn_ - firstColumn_ + 1);
  const int rows = std::max(0, lastRow_ - firstRow_ + 1);
  glyphIndices_.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (std::uint16_t& glyph : glyphIndices_) {
    glyph = reader.u16();
    // Checked once here so that glyphOf can index the metrics and bitmap offsets directly; both
    // have one element per glyph.
    if (glyph != kNoGlyph && glyph >= metrics_.size()) {
      throw PcfError("the encoding names a glyph the font lacks");
    }
  }
}

std::optional<CellGlyph> PcfFont::glyphOf(char32_t character) const {
  const int row = static_cast<int>(character >> 8);
  const int column = static_cast<int>(character & 0xff);
  if (character > 0xffff || row < firstRow_ || row > lastRow_ || column < firstColumn_ ||
      column > lastColumn_) {
    return std::nullopt;
  }
  // With columns 32 to 126 and a single row 0, character 65 falls in slot 0 * 95 + 33 = 33.
  const std::size_t slot = static_cast<std::size_t>(row - firstRow_) *
                               static_cast<std::size_t>(lastColumn_ - firstColumn_ + 1) +
                           static_cast<std::size_t>(column - firstColumn_);
  if (glyphIndices_[slot] == kNoGlyph) return std::nullopt;
  const std::size_t index = glyphIndices_[slot];
  const Metrics& metrics = metrics_[index];
  const int width = metrics.rightBearing - metrics.leftBearing;
  const int height = metrics.ascent + metrics.descent;
  const std::size_t pad = std::size_t{1} << (bitmapFormat_ & kGlyphPadMask);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  // Rounds the row up to the padding: a glyph 9 pixels wide needs 2 bytes, and with a padding of 4
  // its rows lie (2 + 3) / 4 * 4 = 4 bytes apart.
  const std::size_t stride = (rowBytes + pad - 1) / pad * pad;
  const std::size_t offset = bitmapOffsets_[index];
  // The offset is tested first, which keeps the subtraction in the second test from wrapping.
  if (offset > bitmapData_.size() ||
      stride * static_cast<std::size_t>(height) > bitmapData_.size() - offset) {
    throw PcfError("a glyph's bitmap runs past the bitmap data");
  }

  CellGlyph glyph{std::vector<std::uint32_t>(static_cast<std::size_t>(cellHeight()), 0)};
  const bool leftBitFirst = (bitmapFormat_ & kMostSignificantBit) != 0;
  for (int y = 0; y < height; ++y) {
    // The glyph's top stands `ascent` rows above the baseline, the cell's `fontAscent_`.
    const int cellRow = fontAscent_ - metrics.ascent + y;
    // Rows outside the cell are cut off. With a font ascent of 10 and a glyph ascent of 12, the
    // glyph's first two rows land on -2 and -1 and are dropped.
    if (cellRow < 0 || cellRow >= cellHeight()) continue;
    const std::string_view row = bitmapData_.substr(offset + stride * static_cast<std::size_t>(y));
    for (int x = 0; x < width; ++x) {
      std::uint8_t byte = rowByte(row, static_cast<std::size_t>(x / 8), bitmapFormat_);
      // Brings both bit orders to leftmost pixel in the high bit, which the mask below relies on.
      if (!leftBitFirst) byte = reversedBits(byte);
      if ((byte & (0x80u >> (x % 8))) == 0) continue;
      const int cellColumn = metrics.leftBearing + x;
      if (cellColumn < 0 || cellColumn >= cellWidth_) continue;
      glyph.rows[static_cast<std::size_t>(cellRow)] |= 1u << (cellWidth_ - 1 - cellColumn);
    }
  }
  return glyph;
}

}  // namespace glyph_table
