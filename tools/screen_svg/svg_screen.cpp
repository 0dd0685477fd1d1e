/*
 * Turns a text screen into one SVG document, drawn from back to front because later elements cover
 * earlier ones. The border colour fills the picture, the commonest background covers the grid, and
 * differing backgrounds, glyphs and the cursor follow. Neighbouring cells that look alike are
 * merged into runs to keep the output short. SvgPainter appends everything to a single string, and
 * screenToSvg creates one painter for each picture.
 */
#include "tools/screen_svg/svg_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/cp437.h"
#include "platform/terminal/palette.h"

namespace screen_svg {

namespace {

using console::Cell;
using console::TextScreen;

struct CellLook {
  int foreground;
  int background;
  bool blink;
};

// Splits the attribute byte: 0x9e gives foreground 14, background 1 and blinking, since the top
// bit selects blinking and leaves three bits for the background.
CellLook lookOf(const Cell& cell) {
  return {cell.attribute & 0x0f, (cell.attribute >> 4) & 0x07, (cell.attribute & 0x80) != 0};
}

std::string colorOf(int pcColor) {
  // Exactly enough for the number sign, six hex digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(platform::cgaRgb(pcColor)));
  return text;
}

// Codes 0 and 255 show as blanks on the PC, like 32.
bool showsBlank(std::uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

// Serves both element text and the quoted aria-label, which is why the double quote is escaped
// too. The bytes of multi-byte UTF-8 characters match none of the cases and pass through
// unchanged.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

class SvgPainter {
 public:
  // The members are initialised in the order of their declaration, and each of the last two uses
  // the one before it, so that order must be kept. Lines with half of maxColumns get cells twice
  // as wide, which keeps the picture's width the same. The inset is held at 0 when a glyph is
  // wider than its cell.
  SvgPainter(const TextScreen& screen, const SvgLayout& layout)
      : screen_(screen),
        layout_(layout),
        columns_(screen.lineWidth()),
        cellWidth_(layout.cellWidth * TextScreen::maxColumns / columns_),
        glyphInset_(std::max(0.0, (cellWidth_ - 0.6 * layout.fontSize) / 2)) {}

  std::string paint(std::string_view title) {
    const int width = 2 * layout_.border + columns_ * cellWidth_;
    const int height = 2 * layout_.border + TextScreen::screenRows * layout_.cellHeight;
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
            "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
            " " + std::to_string(height) + "\" role=\"img\" aria-label=\"";
    appendEscaped(out_, title);
    out_ += "\">\n<title>";
    appendEscaped(out_, title);
    out_ += "</title>\n";
    // The PC blinks at about 1.9 Hz: glyph and cursor on for half of each period.
    out_ +=
        "<style>.blink{animation:blink 1.07s step-end infinite}"
        "@keyframes blink{50%{visibility:hidden}}</style>\n";
    out_ += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\" fill=\"" + colorOf(screen_.borderColor()) + "\"/>\n";
    out_ += "<g shape-rendering=\"crispEdges\">\n";
    const int common = commonBackground();
    rect(left(1), top(1), columns_ * cellWidth_, TextScreen::screenRows * layout_.cellHeight,
         common);
    for (int row = 1; row <= TextScreen::screenRows; ++row) paintBackgrounds(row, common);
    out_ += "</g>\n";
    out_ +=
        "<g font-family=\"'DejaVu Sans Mono','Liberation Mono',Consolas,monospace\" font-size=\"" +
        std::to_string(layout_.fontSize) + "\" xml:space=\"preserve\">\n";
    for (int row = 1; row <= TextScreen::screenRows; ++row) paintGlyphs(row);
    out_ += "</g>\n";
    paintCursor();
    out_ += "</svg>\n";
    // Moves the finished text out, so a painter is good for one call.
    return std::move(out_);
  }

 private:
  // Rows and columns count from 1, so column 1 starts right at the border's inner edge.
  int left(int column) const { return layout_.border + (column - 1) * cellWidth_; }
  std::string glyphX(int column) const {
    char text[16];
    std::snprintf(text, sizeof text, "%g", left(column) + glyphInset_);
    return text;
  }
  int top(int row) const { return layout_.border + (row - 1) * layout_.cellHeight; }

  void rect(int x, int y, int width, int height, int color, bool blink = false) {
    out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
            colorOf(color) + "\"" + (blink ? " class=\"blink\"" : "") + "/>\n";
  }

  // The background most cells have, painted once under the whole grid.
  int commonBackground() const {
    // A background has three bits, so eight counters cover every value. On a tie max_element
    // returns the first, and the lower colour number wins.
    int count[8] = {};
    for (int row = 1; row <= TextScreen::screenRows; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        ++count[lookOf(screen_.cell(row, column)).background];
      }
    }
    return static_cast<int>(std::max_element(std::begin(count), std::end(count)) - count);
  }

  // One rectangle per run of cells with another background than the common one.
  void paintBackgrounds(int row, int common) {
    for (int column = 1; column <= columns_;) {
      const int background = lookOf(screen_.cell(row, column)).background;
      // The run holds at least its first cell, so the loop moves on even when nothing is drawn for
      // the common background.
      int end = column + 1;
      while (end <= columns_ && lookOf(screen_.cell(row, end)).background == background) ++end;
      if (background != common) {
        rect(left(column), top(row), (end - column) * cellWidth_, layout_.cellHeight, background);
      }
      column = end;
    }
  }

  // One text element per run of visible glyphs with the same look, each glyph placed in its
  // own cell so that the grid holds whatever the font's widths; a monospace glyph (0.6 of the
  // font size wide) stands in the middle of its cell.
  void paintGlyphs(int row) {
    for (int column = 1; column <= columns_;) {
      const Cell& first = screen_.cell(row, column);
      if (showsBlank(first.code)) {
        ++column;
        continue;
      }
      const CellLook look = lookOf(first);
      int end = column;
      std::string positions, glyphs;
      // The first pass compares the starting cell with itself, so every run gets at least one
      // glyph and the outer loop advances. A blank ends a run, but a change of background does
      // not, because backgrounds are already painted.
      while (end <= columns_) {
        const Cell& cell = screen_.cell(row, end);
        const CellLook next = lookOf(cell);
        if (showsBlank(cell.code) || next.foreground != look.foreground || next.blink != look.blink)
          break;
        if (!positions.empty()) positions += ' ';
        // The x attribute takes a list with one position per character, so positions and glyphs
        // must grow in step.
        positions += glyphX(end);
        appendEscaped(glyphs, platform::cp437Utf8(cell.code));
        ++end;
      }
      // The baseline lies three quarters down the cell: 12 pixels below the top of a cell 16 high.
      const int baseline = top(row) + layout_.cellHeight * 3 / 4;
      out_ += "<text x=\"" + positions + "\" y=\"" + std::to_string(baseline) + "\" fill=\"" +
              colorOf(look.foreground) + "\"" + (look.blink ? " class=\"blink\"" : "") + ">" +
              glyphs + "</text>\n";
      column = end;
    }
  }

  // The PC's cursor: a blinking underline in the colour of the glyph under it. It is not on
  // the grid while a scroll is owed.
  void paintCursor() {
    if (!screen_.cursorShown() || screen_.pendingWrap()) return;
    const int row = screen_.cursorRow(), column = screen_.cursorColumn();
    // For a cell 16 high the line is 2 thick and starts at 16 - 4 = 12, leaving its own thickness
    // free beneath it. A cell height under 8 would make it 0.
    const int thickness = layout_.cellHeight / 8;
    rect(left(column), top(row) + layout_.cellHeight - 2 * thickness, cellWidth_, thickness,
         lookOf(screen_.cell(row, column)).foreground, true);
  }

  // Only a reference, so the screen must outlive the painter; the layout is copied.
  const TextScreen& screen_;
  const SvgLayout layout_;
  const int columns_;
  const int cellWidth_;
  const double glyphInset_;
  std::string out_;
};

}  // namespace

std::string screenToSvg(const TextScreen& screen, std::string_view title, const SvgLayout& layout) {
  return SvgPainter(screen, layout).paint(title);
}

}  // namespace screen_svg
