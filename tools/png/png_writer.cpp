/*
 * Builds a whole PNG file in memory and writes it in one go. The pixels become unfiltered RGB
 * rows, zlib compresses them, and the header, data and end chunks are appended behind the
 * signature in the order the format demands. No file is opened until compression has succeeded, so
 * bad dimensions or a zlib failure leave an existing file untouched.
 */
#include "tools/png/png_writer.h"

#include <zlib.h>

#include <fstream>
#include <string_view>

namespace png {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kTrueColor = 2;
constexpr std::uint8_t kNoFilter = 0;

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers the type and the data; hence the two
// are joined before crc32 runs over them.
void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(crc32(0, Z_NULL, 0), bytes, static_cast<uInt>(typed.size()))));
}

// The rows as PNG filters them (each led by its filter type), compressed.
std::string compressedRows(int width, int height, const std::vector<std::uint32_t>& pixels) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw += static_cast<char>(kNoFilter);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixels[static_cast<std::size_t>(y) * width + x];
      // The cast keeps the low eight bits, so 0x123456 goes out as 12, 34, 56 and anything above
      // bit 23 is dropped.
      raw += static_cast<char>(rgb >> 16);
      raw += static_cast<char>(rgb >> 8);
      raw += static_cast<char>(rgb);
    }
  }
  // Starts as the worst-case size, which compress2 needs as the buffer's capacity, and is
  // overwritten with the length really used.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  compressed.resize(size);
  return compressed;
}

}  // namespace

bool writeRgb(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return false;
  }
  const std::string rows = compressedRows(width, height, pixels);
  // A finished zlib stream is never empty, so an empty string can only mean that compression
  // failed.
  if (rows.empty()) return false;
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(kBitDepth);
  header += static_cast<char>(kTrueColor);
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string file(kSignature);
  appendChunk(file, "IHDR", header);
  appendChunk(file, "IDAT", rows);
  appendChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << file;
  return static_cast<bool>(out.flush());
}

}  // namespace png
