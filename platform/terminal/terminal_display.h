// The text screen on a real terminal: the 80 x 25 grid at the top left of the window, the
// rest of the window painted in the border colour.
//
// The display keeps a copy of what the terminal shows and sends only what differs from the
// screen it is given: cursor moves, a colour change only when the colour changes, and glyphs,
// all in one write() per call, unless the output is held (see hold()). Every cell goes out as the
// glyph of its code-page-437 code (UTF-8, or an ASCII stand-in for other charsets), never as a
// control byte. A window smaller than the grid shows a one-line notice instead; the grid is drawn
// again in full once the window is large enough.
//
// All calls come from the game's thread (a resize is handled when the key source wakes for
// it); none may come from a signal handler.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/machine.h"
#include "console/text_screen.h"
#include "platform/terminal/palette.h"

namespace platform {

struct DisplayOptions {
  ColorMode colors = ColorMode::kAnsi8;
  bool utf8 = true;  // the locale's charset is UTF-8
};

// The notice shown instead of the grid in a window too small for it.
inline constexpr std::string_view kWindowTooSmall =
    "Finestra troppo piccola: servono 80 x 25 caratteri.";

class TerminalDisplay : public console::Display {
 public:
  // Writes to `outFd` (a terminal, or anything for tests) and takes the window size from it;
  // when it has none, the window counts as exactly the grid's size until resize() says more.
  // Writes nothing yet.
  TerminalDisplay(int outFd, DisplayOptions options);

  void present(const console::TextScreen& screen) override;
  // Writes BEL (after the held screen, when one is held).
  void ringBell() override;
  // Shows `screen` a last time, resets colours, clears the border, shows the cursor and puts
  // it at the start of the line below the grid (scrolling when the window has no such line).
  // Nothing is written afterwards.
  void finish(const console::TextScreen& screen) override;

  // Reads the window size from the terminal (after SIGWINCH) and applies it as resize() does.
  void handleResize();
  // A new window size: when it differs, the window is painted again from the last screen
  // presented (or the notice shown), at once.
  void resize(int rows, int columns);
  // Paints the whole window again from the last screen presented, trusting nothing the
  // terminal shows: for a terminal that others have used meanwhile (after the program was
  // stopped and continued). Reads the window size first, which may have changed unnoticed.
  void redraw();

  // Holds the output back until showHeld(): present() only takes note of the screen, and
  // resize() and redraw() of what they learn. For the start of a run, whose first screen
  // takes many operations (the mode, the colours, a clear, the title and the menu): it then
  // goes out whole, in one write, each cell painted once.
  void hold();
  // Ends the hold: the last screen presented goes out at once, in one write. Does nothing when
  // the output is not held. finish() ends the hold too.
  void showHeld();

  int rows() const;
  int columns() const;
  // Bytes written so far (for figures).
  std::size_t bytesWritten() const;

 private:
  using Grid = std::array<std::array<console::Cell, console::TextScreen::maxColumns>,
                          console::TextScreen::screenRows>;
  // What the screen wants shown: the last screen presented.
  struct Picture {
    Grid cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorShown = false;
    std::uint8_t border = 0;
  };

  bool fits() const;
  void takePicture(const console::TextScreen& screen);
  void render();
  void renderNotice();
  void paintBorder();
  void drawCells();
  void placeCursor();
  void moveTo(int row, int column);
  void usePen(const Pen& pen);
  void appendGlyph(std::uint8_t code);
  void cursorMovedBy(int glyphs);
  void showCursor(bool shown);
  void forgetTerminal();
  void flush();
  void finishOutput();

  int fd_;
  DisplayOptions options_;
  int rows_ = console::TextScreen::screenRows;
  int columns_ = console::TextScreen::maxColumns;
  std::optional<Picture> picture_;
  bool finished_ = false;
  bool held_ = false;
  bool dead_ = false;  // the terminal refused a write: it is gone

  // What the terminal shows, as far as we know.
  Grid shown_{};
  bool shownValid_ = false;  // false: nothing of the grid can be trusted
  bool noticeShown_ = false;
  std::optional<std::uint8_t> borderShown_;
  std::optional<Pen> pen_;
  std::optional<int> cursorRow_, cursorColumn_;
  std::optional<bool> cursorVisible_;

  std::string out_;  // bytes of the call in progress
  std::size_t bytesWritten_ = 0;
};

}  // namespace platform
