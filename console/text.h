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

class Text;
class TextStore;

// a followed by b, in the store of whichever is not empty; run error 15 when longer than 32,750, 14
// and 7 as for Text::of. Joining with the empty text gives a copy of the other text.
Text concatText(const Text& a, const Text& b, const Where& where = Where::current());
// v holds a copy of t from now on (in t's store); v's previous value is released. A v that
// already holds a text reuses its place in the store, so only an empty v can meet run error
// 14. On a failure v keeps its value.
void assignText(Text& v, const Text& t, const Where& where = Where::current());

// A text value. A non-empty text holds a place in the store that made it (TextStore::make) or
// the one of the text it was copied or joined from. Copies are made only through assignText
// (or Text::copyOf), which are checked against the store's limits; moving is free, and takes
// the place along. A moved-from text is empty.
class Text {
 public:
  Text() = default;  // the empty text: no storage
  Text(Text&& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  // A copy of `other`, in its store; run errors as for TextStore::make.
  static Text copyOf(const Text& other, const Where& where = Where::current());

  std::string_view codes() const { return codes_; }
  int length() const { return static_cast<int>(codes_.size()); }
  bool empty() const { return codes_.empty(); }
  std::uint8_t operator[](int index) const { return static_cast<std::uint8_t>(codes_[index]); }

 private:
  friend class TextStore;
  friend Text concatText(const Text& a, const Text& b, const Where& where);
  friend void assignText(Text& v, const Text& t, const Where& where);

  void release();

  TextStore* store_ = nullptr;  // where its place is; none while empty
  std::string codes_;
};

// The texts of a run: at most 30,719 non-empty ones alive at once. The console owns one for
// the whole run; it must outlive every text it holds a place for.
class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // A new text holding `codes` (each char taken as an unsigned 8-bit code). Raises run error
  // 15 past 32,750 codes, 14 when the store is full, 7 when memory runs out.
  Text make(std::string_view codes, const Where& where = Where::current());
  // The one-character text of code c; run error 5 outside 0..255.
  Text charText(int c, const Where& where = Where::current());

  // The number of non-empty texts alive now: every non-empty Text object counts from the
  // moment it is made until it is emptied, moved from or destroyed. The count follows the live
  // texts exactly, so a run starts with nothing to empty.
  int liveCount() const { return live_; }

 private:
  friend class Text;
  friend Text concatText(const Text& a, const Text& b, const Where& where);

  // Takes over `codes`, already checked for length, as a new non-empty text.
  Text adopt(std::string&& codes, const Where& where);

  int live_ = 0;
};

// The code of t's first character; run error 5 for the empty text.
Whole charCode(const Text& t, const Where& where = Where::current());
Whole textLength(const Text& t);
// True when both have the same length and the same codes in the same order (case counts).
bool textEquals(const Text& a, const Text& b);
bool textEquals(const Text& a, std::string_view b);
// v takes t over, with its place in the store; t is left empty. Never fails.
void assignText(Text& v, Text&& t);

}  // namespace console
