#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "support/virtual_terminal.h"

namespace {

using platform::cp437Ascii;
using platform::cp437CodePoint;
using platform::cp437FromCodePoint;
using platform::cp437Utf8;

// Decodes one UTF-8 character that fills all of `bytes`; U+FFFFFFFF if it does not.
char32_t decodeUtf8(std::string_view bytes) {
  // Lies above U+10FFFF, the last code point, so it cannot be mistaken for a decoded character.
  constexpr char32_t kBad = 0xFFFFFFFF;
  if (bytes.empty()) return kBad;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Compared with the whole view, so a character cut short and two characters in a row are both
  // refused.
  if (size != bytes.size()) return kBad;
  if (size == 1) return lead;
  // The mask drops the length marker from the lead byte. For é, bytes C3 A9, the size is 2 and the
  // mask 0x1F: 0xC3 leaves 3, and 3 << 6 joined with 0x29 gives 0xE9.
  char32_t c = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return kBad;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

// The C library's own table for the character set, as an independent reading of codes 32 to
// 126 and 128 to 255 (its codes below 32 and 127 are the control characters, not the glyphs).
std::string libraryGlyph(std::uint8_t code) {
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  // iconv_open reports failure with this value, not with null. The empty result lets the caller
  // skip its test.
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inPointer = in;
  char* outPointer = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return {};
  // iconv counts outLeft down as it writes, so a glyph of three bytes leaves 5 of the 8.
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, GlyphsOfThePcCharacterSet) {
  struct Case {
    std::uint8_t code;
    const char* glyph;
  };
  const Case cases[] = {
      {1, "☺"},   {2, "☻"},   {3, "♥"},   {6, "♠"},   {7, "•"},   {8, "◘"},   {9, "○"},
      {10, "◙"},  {13, "♪"},  {15, "☼"},  {16, "►"},  {19, "‼"},  {20, "¶"},  {21, "§"},
      {24, "↑"},  {27, "←"},  {28, "∟"},  {31, "▼"},  {32, " "},  {48, "0"},  {65, "A"},
      {126, "~"}, {127, "⌂"}, {128, "Ç"}, {155, "¢"}, {158, "₧"}, {176, "░"}, {179, "│"},
      {196, "─"}, {201, "╔"}, {219, "█"}, {224, "α"}, {225, "ß"}, {227, "π"}, {236, "∞"},
      {248, "°"}, {249, "∙"}, {250, "·"}, {251, "√"}, {253, "²"}, {254, "■"},
  };
  for (const auto& [code, glyph] : cases) {
    EXPECT_EQ(cp437Utf8(code), glyph) << "code " << int(code);
  }
}

TEST(Cp437, CodesZeroAndTwoFiftyFiveShowAsBlankCells) {
  EXPECT_EQ(cp437Utf8(0), " ");
  // Code 255 has a code point of its own, the no-break space, so it can be told from code 32 on
  // the way back. Code 0 cannot, as it shares the plain blank.
  EXPECT_EQ(cp437CodePoint(255), U'\u00A0');
  EXPECT_EQ(cp437Ascii(0), ' ');
  EXPECT_EQ(cp437Ascii(255), ' ');
}

TEST(Cp437, AgreesWithTheCLibrarysTableOutsideTheControlCodes) {
  // The answer for A is known beforehand, so any other means the converter is of no use here.
  if (libraryGlyph('A') != "A") GTEST_SKIP() << "no IBM437 converter in this C library";
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    EXPECT_EQ(cp437Utf8(static_cast<std::uint8_t>(code)),
              libraryGlyph(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
}

TEST(Cp437, Utf8IsTheEncodingOfTheCodePoint) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(decodeUtf8(cp437Utf8(c)), cp437CodePoint(c)) << "code " << code;
  }
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t point = cp437CodePoint(c);
    // As code points, 0x80 to 0x9F are control characters too. The byte check below leaves them
    // out, because UTF-8 uses those values as ordinary continuation bytes.
    EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << "code " << code;
    for (const char byte : cp437Utf8(c)) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << "code " << code;
    }
    EXPECT_GE(cp437Ascii(c), 0x20) << "code " << code;
    EXPECT_LE(cp437Ascii(c), 0x7E) << "code " << code;
  }
}

TEST(Cp437, AsciiStandInIsTheCodeItselfForPrintableAscii) {
  for (int code = 32; code <= 126; ++code) {
    EXPECT_EQ(cp437Ascii(static_cast<std::uint8_t>(code)), static_cast<char>(code));
  }
  EXPECT_EQ(cp437Ascii(130), 'e');  // é
  EXPECT_EQ(cp437Ascii(196), '-');  // ─
  EXPECT_EQ(cp437Ascii(24), '^');   // ↑
}

TEST(Cp437, EveryGlyphFillsOneCell) {
  // One column per code: a glyph of two cells or none would shift all that follow it.
  support::VirtualTerminal terminal(1, 256);
  std::string line;
  for (int code = 0; code < 256; ++code) line += cp437Utf8(static_cast<std::uint8_t>(code));
  terminal.feed(line);
  EXPECT_EQ(terminal.cursor().column, 256);  // held in the last column after 256 glyphs
  for (int code = 1; code < 256; ++code) {
    // Columns count from 1, so code 65 is looked up in column 66.
    const support::TermCell cell = terminal.cell(1, code + 1);
    EXPECT_EQ(cell.width, 1) << "code " << code;
    EXPECT_EQ(cell.glyph, cp437Utf8(static_cast<std::uint8_t>(code))) << "code " << code;
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirCodes) {
  std::set<char32_t> seen;
  // Code 0 is left out: its code point is the blank of code 32 and would count as a duplicate.
  for (int code = 1; code < 256; ++code) {
    const char32_t point = cp437CodePoint(static_cast<std::uint8_t>(code));
    // The way back gives one code per code point, so two codes with the same one could not both
    // return.
    EXPECT_TRUE(seen.insert(point).second)
        << "two codes share U+" << std::hex << std::uint32_t{point};
    EXPECT_EQ(cp437FromCodePoint(point), code) << "code " << code;
  }
  EXPECT_EQ(cp437FromCodePoint(U' '), 32);  // code 0's blank is typed as a blank
}

TEST(Cp437, LookAlikesAndCharactersWithoutACode) {
  // These go one way only: U+03B2 is taken as code 225, but code 225 is shown as ß.
  EXPECT_EQ(cp437FromCodePoint(U'\u03B2'), 0xE1);  // β typed for ß
  EXPECT_EQ(cp437FromCodePoint(U'\u03BC'), 0xE6);  // μ for µ
  EXPECT_EQ(cp437FromCodePoint(U'\u2126'), 0xEA);  // Ω (ohm) for Ω
  // A control character is not the code of the same number: code 1 is ☺, reached from that glyph's
  // code point and not from U+0001. The last value lies just past the end of Unicode.
  for (char32_t none : {U'\u0001', U'\u001B', U'\u007F', U'\u0080', U'\u20AC', U'\u00C0',
                        U'\U0001F600', char32_t{0x110000}}) {
    EXPECT_EQ(cp437FromCodePoint(none), std::nullopt) << "U+" << std::hex << std::uint32_t{none};
  }
}

}  // namespace
