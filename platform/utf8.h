// Reading UTF-8: the one character at the start of some bytes, as the terminal's keys, the
// window's typed text and the page's key values bring them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct Utf8Character {
  // The bytes it takes: the whole character, or the bytes that begin one but cannot be it.
  std::size_t length = 0;
  // Nothing where those bytes are not a character.
  std::optional<char32_t> codePoint;
};

// The character at the start of `bytes`; nothing when they end before it does (more may come).
// An invalid byte is taken alone; a character cut short by a byte that cannot continue it is
// taken up to that byte, which begins the next. Overlong forms, surrogates and values past
// U+10FFFF are invalid.
inline std::optional<Utf8Character> firstUtf8Character(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return Utf8Character{1, lead};
  std::size_t length = 0;
  char32_t codePoint = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    codePoint = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    codePoint = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return Utf8Character{1, std::nullopt};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (at == bytes.size()) return std::nullopt;
    const auto next = static_cast<std::uint8_t>(bytes[at]);
    if (next < low || next > high) return Utf8Character{at, std::nullopt};
    codePoint = (codePoint << 6) | (next & 0x3f);
    low = 0x80;
    high = 0xbf;
  }
  return Utf8Character{length, codePoint};
}

}  // namespace platform
