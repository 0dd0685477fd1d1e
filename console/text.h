// Texts: values of 0 to 32,750 eight-bit codes (code 0 allowed). The empty text takes no room;
// at most 30,719 non-empty texts are alive at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/real.h"
#include "console/run_error.h"

namespace console {

inline constexpr int kMaxTextLength = 32750;
inline constexpr int kMaxLiveTexts = 30719;

// A text value. Copies are made only through assignText (or Text::copyOf), which are checked
// against the store's limits; moving is free.
class Text {
 public:
  Text() = default;  // the empty text: no storage
  Text(Text&& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  // A new text holding `codes` (each char taken as an unsigned 8-bit code). Raises run error
  // 15 past 32,750 codes, 14 when the store is full, 7 when memory runs out.
  static Text of(std::string_view codes, const Where& where = Where::current());
  static Text copyOf(const Text& other, const Where& where = Where::current());

  std::string_view codes() const { return codes_; }
  int length() const { return static_cast<int>(codes_.size()); }
  bool empty() const { return codes_.empty(); }
  std::uint8_t operator[](int index) const { return static_cast<std::uint8_t>(codes_[index]); }

 private:
  void release();
  std::string codes_;
};

// The number of non-empty texts alive now.
int liveTextCount();
// Empties the count of the store; only for the start of a run (no text may be alive).
void resetTextStore();

// The code of t's first character; run error 5 for the empty text.
Whole charCode(const Text& t, const Where& where = Where::current());
Whole textLength(const Text& t);
// The one-character text of code c; run error 5 outside 0..255.
Text charText(int c, const Where& where = Where::current());
bool textEquals(const Text& a, const Text& b);
bool textEquals(const Text& a, std::string_view b);
// a followed by b; run error 15 when longer than 32,750.
Text concatText(const Text& a, const Text& b, const Where& where = Where::current());
// v holds a copy of t from now on; v's previous value is released.
void assignText(Text& v, const Text& t, const Where& where = Where::current());
void assignText(Text& v, Text&& t);

}  // namespace console
