// Every sequence the program writes to the terminal, by name: the xterm and ANSI conventions
// that any terminal of the last decades follows. The display, the palette and the terminal's
// mode (with its signal handlers) all write from here.
#pragma once

#include <initializer_list>
#include <string_view>

namespace platform::sequences {

// Control sequence introducer: CSI, parameters separated by ';', then a final character.
inline constexpr std::string_view kCsi = "\x1b[";
// Cursor position: CSI row ; column H (row alone for column 1).
inline constexpr char kCursorPositionFinal = 'H';
// Cursor forward: CSI n C (n omitted for 1), along the row only.
inline constexpr char kCursorForwardFinal = 'C';
// Select graphic rendition (colours and attributes): CSI parameters m.
inline constexpr char kSgrFinal = 'm';
// Erase from the cursor to the end of its line, in the current background colour.
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// Erase from the cursor to the end of the screen, in the current background colour.
inline constexpr std::string_view kEraseToScreenEnd = "\x1b[J";
// Cursor home, then erase the whole screen.
inline constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";
// Reset colours and attributes to the terminal's defaults.
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
// Show and hide the text cursor.
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
// The bell.
inline constexpr std::string_view kBell = "\x07";
// Line feed, to scroll when the cursor stands on the last line.
inline constexpr std::string_view kLineFeed = "\n";
// CAN: the terminal drops an escape sequence in progress.
inline constexpr std::string_view kCancel = "\x18";
// Carriage return and line feed: a new line for the shell that comes after the program.
inline constexpr std::string_view kNewLine = "\r\n";
// Cursor to column 1 of row 25, the grid's last row (a shorter window takes it as its last).
inline constexpr std::string_view kCursorToLastGridRow = "\x1b[25;1H";

// What a signal handler writes before it sets the settings back, as plain arrays that it can
// write without building anything. A signal may cut an escape sequence or a UTF-8 character in
// half, so it starts by cancelling; it ends with a new line so that the shell's prompt does
// not start in the middle of the game's screen.
inline constexpr char kEmergencyRestore[] = "\x18\x1b[0m\x1b[?25h\r\n";
// What the stop handler writes: the same, but the new line comes after the grid's last row,
// so that what the shell writes while the program is stopped goes below the game's screen.
inline constexpr char kStopRestore[] = "\x18\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

// Whether `whole` is `parts` written one after the other: the restores above are checked
// against the named sequences they are made of.
consteval bool isMadeOf(std::string_view whole, std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) {
    if (!whole.starts_with(part)) return false;
    whole.remove_prefix(part.size());
  }
  return whole.empty();
}
static_assert(isMadeOf(kEmergencyRestore, {kCancel, kResetAttributes, kShowCursor, kNewLine}));
static_assert(isMadeOf(kStopRestore,
                       {kCancel, kResetAttributes, kShowCursor, kCursorToLastGridRow, kNewLine}));

}  // namespace platform::sequences
