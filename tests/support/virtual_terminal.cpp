/*
 * Wraps a libvterm terminal and turns its state into plain values for tests. Bytes given to feed()
 * are parsed by the library, which calls back for bells, cursor visibility and replies while the
 * write is still going on. Cells, cursor and pen are instead read from the library on request, so
 * they show whatever has been fed so far. Text searches are built up from single cells through
 * rowText() and screenText().
 */
#include "support/virtual_terminal.h"

#include <vterm.h>

#include <stdexcept>

namespace support {

// The library takes plain C functions, so these are static and get their terminal back through
// `user`, the pointer given when they were registered.
struct VirtualTerminalCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }
  static void reply(const char* bytes, size_t size, void* user) {
    auto* terminal = static_cast<VirtualTerminal*>(user);
    if (terminal->replies_) terminal->replies_(std::string_view(bytes, size));
  }
};

namespace {

// The entries are matched by position, so their order must be that of the library's struct. Events
// with a null entry are not reported.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                                // damage
    nullptr,                                // moverect
    nullptr,                                // movecursor
    VirtualTerminalCallbacks::setTermProp,  // settermprop
    VirtualTerminalCallbacks::bell,         // bell
    nullptr,                                // resize
    nullptr,                                // sb_pushline
    nullptr,                                // sb_popline
};

// The colour is taken by value because the conversion to RGB overwrites it. The default flags and
// the palette index must therefore be read first: indexed colour 1 gives index 1, and then the
// palette's RGB for it.
TermColor toTermColor(const VTermScreen* screen, VTermColor color) {
  TermColor result;
  result.isDefault = VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color);
  if (VTERM_COLOR_IS_INDEXED(&color)) result.index = color.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &color);
  result.red = color.rgb.red;
  result.green = color.rgb.green;
  result.blue = color.rgb.blue;
  return result;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: its top 4 bits are 2, the middle 6 are 02 and the low
    // 6 are 2C.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

VirtualTerminal::VirtualTerminal(int rows, int columns, ReplySink replies)
    : rows_(rows), columns_(columns), replies_(std::move(replies)) {
  vterm_ = vterm_new(rows, columns);
  if (vterm_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  // The library keeps `this` for its callbacks, so the object must stay at one address.
  vterm_output_set_callback(vterm_, VirtualTerminalCallbacks::reply, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  // This frees the screen too, which belongs to the terminal.
  vterm_free(vterm_);
}

void VirtualTerminal::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void VirtualTerminal::resize(int rows, int columns) {
  // Kept in step with the library's size, as cell() checks its bounds against these.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

TermCell VirtualTerminal::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("cell outside the terminal");
  }
  VTermScreenCell raw{};
  // The library counts from 0, so cell(1, 1) reads its position (0, 0).
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  TermCell cell;
  // The right half of a double-width glyph holds (uint32_t)-1 and no character of its own.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0 && raw.chars[i] <= 0x10FFFF;
       ++i) {
    appendUtf8(cell.glyph, raw.chars[i]);
  }
  cell.width = raw.width;
  cell.foreground = toTermColor(screen_, raw.fg);
  cell.background = toTermColor(screen_, raw.bg);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  return cell;
}

std::string VirtualTerminal::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const TermCell c = cell(row, column);
    // The right half of a double-width glyph is empty too and adds a blank after it. With that and
    // multi-byte glyphs, a byte offset in the text is not a column.
    text += c.glyph.empty() ? " " : c.glyph;
  }
  return text;
}

std::string VirtualTerminal::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += rowText(row);
  }
  return text;
}

bool VirtualTerminal::contains(std::string_view text) const {
  // Rows are joined by line breaks, so text that runs on from one row to the next is not found
  // unless it holds the break.
  return screenText().find(text) != std::string::npos;
}

TermCursor VirtualTerminal::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // The position is asked for now, while the visibility is what the last property callback
  // reported.
  return TermCursor{position.row + 1, position.col + 1, cursorVisible_};
}

TermPen VirtualTerminal::pen() const {
  const VTermState* state = vterm_obtain_state(vterm_);
  VTermValue value{};
  TermPen pen;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  // `value` is a union used again for each attribute, so each result is copied out before the next
  // call.
  pen.foreground = toTermColor(screen_, value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  pen.background = toTermColor(screen_, value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  pen.bold = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  pen.blink = value.boolean != 0;
  return pen;
}

}  // namespace support
