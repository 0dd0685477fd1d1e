// A terminal emulator in the test process: the bytes a program writes go in, and the cells,
// colours and cursor a real terminal would show come out. Built on libvterm.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace support {

// A colour as the emulator holds it: the terminal's default, an index into the 256-colour
// palette, or 24-bit RGB. `red`, `green` and `blue` are always filled in (the palette's value
// for an index).
struct TermColor {
  bool isDefault = false;
  std::optional<int> index;  // set for 30-37, 40-47, 38;5;n and 48;5;n colours
  std::uint8_t red = 0, green = 0, blue = 0;
  std::uint32_t rgb() const { return (red << 16) | (green << 8) | blue; }
};

struct TermCell {
  std::string glyph;  // UTF-8; empty for a cell that was erased and never written
  int width = 1;
  TermColor foreground;
  TermColor background;
  bool bold = false;
  bool blink = false;
};

// The attributes the next glyph would be written with.
struct TermPen {
  TermColor foreground;
  TermColor background;
  bool bold = false;
  bool blink = false;
  bool isDefault() const { return foreground.isDefault && background.isDefault && !bold && !blink; }
};

struct TermCursor {
  int row = 1;  // 1-based, row first, as on the game's screen
  int column = 1;
  bool visible = true;
};

class VirtualTerminal {
 public:
  // What the emulator answers to the program (replies to status queries), if anyone listens.
  using ReplySink = std::function<void(std::string_view)>;

  VirtualTerminal(int rows, int columns, ReplySink replies = {});
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Positions are 1-based, row first.
  TermCell cell(int row, int column) const;
  // The glyphs of a row, an erased cell counted as a blank.
  std::string rowText(int row) const;
  // Every row joined by '\n'.
  std::string screenText() const;
  bool contains(std::string_view text) const;
  TermCursor cursor() const;
  TermPen pen() const;
  int bellCount() const { return bells_; }

 private:
  friend struct VirtualTerminalCallbacks;

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  ReplySink replies_;
  bool cursorVisible_ = true;
  int bells_ = 0;
};

// Appends the UTF-8 form of `codePoint` to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace support
