#include "console/text.h"

#include <new>
#include <string>
#include <utility>

namespace console {

namespace {

// Non-empty Text objects alive now. The game runs on one thread and the tone tick never
// touches texts, so a plain counter is enough.
int gLiveTexts = 0;

// Claims a place in the store for a text that is about to become non-empty.
void claimPlace(const Where& where) {
  if (gLiveTexts >= kMaxLiveTexts) raiseRunError(kTextStoreFull, where);
  ++gLiveTexts;
}

void checkLength(std::size_t length, const Where& where) {
  if (length > static_cast<std::size_t>(kMaxTextLength)) raiseRunError(kTextTooLong, where);
}

// The codes in storage of their own; running out of memory is a run error, not a crash.
std::string copyCodes(std::string_view codes, const Where& where) {
  try {
    return std::string(codes);
  } catch (const std::bad_alloc&) {
    raiseRunError(kOutOfMemory, where);
  }
}

std::string joinCodes(std::string_view a, std::string_view b, const Where& where) {
  try {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseRunError(kOutOfMemory, where);
  }
}

}  // namespace

// A moved-from text is left empty (not merely "unspecified"), so that exactly one of the two
// objects holds the place in the store.
Text::Text(Text&& other) noexcept : codes_(std::exchange(other.codes_, std::string())) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    codes_ = std::exchange(other.codes_, std::string());
  }
  return *this;
}

Text::~Text() {
  release();
}

void Text::release() {
  if (codes_.empty()) return;
  std::string().swap(codes_);  // gives the storage back; clearing would keep the capacity
  --gLiveTexts;
}

Text Text::adopt(std::string&& codes, const Where& where) {
  claimPlace(where);
  Text text;
  text.codes_ = std::move(codes);
  return text;
}

Text Text::of(std::string_view codes, const Where& where) {
  if (codes.empty()) return Text();
  checkLength(codes.size(), where);
  return adopt(copyCodes(codes, where), where);
}

Text Text::copyOf(const Text& other, const Where& where) {
  return of(other.codes(), where);
}

int liveTextCount() {
  return gLiveTexts;
}

// The count follows the live Text objects exactly, so there is nothing to empty: at the start of
// a run no text is alive and the count is 0 already. Zeroing it here would make texts that a
// caller still holds release places they no longer own.
void resetTextStore() {}

Whole charCode(const Text& t, const Where& where) {
  if (t.empty()) raiseRunError(kIllegalFunctionCall, where);
  return static_cast<Whole>(t[0]);
}

Whole textLength(const Text& t) {
  return static_cast<Whole>(t.length());
}

Text charText(int c, const Where& where) {
  if (c < 0 || c > 255) raiseRunError(kIllegalFunctionCall, where);
  const char code = static_cast<char>(static_cast<unsigned char>(c));
  return Text::of(std::string_view(&code, 1), where);
}

bool textEquals(const Text& a, const Text& b) {
  return a.codes() == b.codes();
}

bool textEquals(const Text& a, std::string_view b) {
  return a.codes() == b;
}

Text concatText(const Text& a, const Text& b, const Where& where) {
  checkLength(static_cast<std::size_t>(a.length()) + static_cast<std::size_t>(b.length()), where);
  if (a.empty()) return Text::copyOf(b, where);
  if (b.empty()) return Text::copyOf(a, where);
  return Text::adopt(joinCodes(a.codes(), b.codes(), where), where);
}

void assignText(Text& v, const Text& t, const Where& where) {
  if (&v == &t) return;
  if (t.empty()) {
    v = Text();
  } else if (v.empty()) {
    v = Text::of(t.codes(), where);
  } else {
    v.codes_ = copyCodes(t.codes(), where);  // the copy is complete before v's old value goes
  }
}

void assignText(Text& v, Text&& t) {
  v = std::move(t);
}

}  // namespace console
