// The PC character set (code page 437): the glyph every one of the 256 codes shows on the
// screen, written for a terminal. No code has a control meaning: codes 1 to 31 and 127 are
// the PC's pictures (smileys, card suits, arrows, the house), code 0 and code 255 show as a
// blank cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The Unicode character that shows code `code` (U+0020 for code 0, U+00A0 for code 255).
char32_t cp437CodePoint(std::uint8_t code);

// The glyph of `code` in UTF-8: one to three bytes, never a control byte.
std::string_view cp437Utf8(std::uint8_t code);

// A stand-in for terminals whose charset is not UTF-8: one printable ASCII character (32 to
// 126), the code itself for codes 32 to 126, a look-alike for the others.
char cp437Ascii(std::uint8_t code);

// The code whose glyph is `codePoint`, for typed characters: the inverse of cp437CodePoint
// (so U+0020 gives 32, not 0), plus a few look-alikes that keyboards produce for the same
// symbol (Greek small beta for the sharp s, the micro sign's Greek mu, the ohm sign).
// Empty when the character has no code.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

}  // namespace platform
