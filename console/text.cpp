#include "console/text.h"

#include <new>
#include <string>
#include <utility>

namespace console {

namespace {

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
Text::Text(Text&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      codes_(std::exchange(other.codes_, std::string())) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    store_ = std::exchange(other.store_, nullptr);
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
  --std::exchange(store_, nullptr)->live_;
}

Text Text::copyOf(const Text& other, const Where& where) {
  if (other.empty()) return Text();
  return other.store_->make(other.codes(), where);
}

// The game runs on one thread and the tone tick never touches texts, so a plain count is
// enough.
Text TextStore::adopt(std::string&& codes, const Where& where) {
  if (live_ >= kMaxLiveTexts) raiseRunError(kTextStoreFull, where);
  ++live_;
  Text text;
  text.store_ = this;
  text.codes_ = std::move(codes);
  return text;
}

Text TextStore::make(std::string_view codes, const Where& where) {
  if (codes.empty()) return Text();
  checkLength(codes.size(), where);
  return adopt(copyCodes(codes, where), where);
}

Text TextStore::charText(int c, const Where& where) {
  if (c < 0 || c > 255) raiseRunError(kIllegalFunctionCall, where);
  const char code = static_cast<char>(static_cast<unsigned char>(c));
  return make(std::string_view(&code, 1), where);
}

Whole charCode(const Text& t, const Where& where) {
  if (t.empty()) raiseRunError(kIllegalFunctionCall, where);
  return static_cast<Whole>(t[0]);
}

Whole textLength(const Text& t) {
  return static_cast<Whole>(t.length());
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
  return a.store_->adopt(joinCodes(a.codes(), b.codes(), where), where);
}

void assignText(Text& v, const Text& t, const Where& where) {
  if (&v == &t) return;
  if (t.empty()) {
    v = Text();
  } else if (v.empty()) {
    v = Text::copyOf(t, where);
  } else {
    v.codes_ = copyCodes(t.codes(), where);  // the copy is complete before v's old value goes
  }
}

void assignText(Text& v, Text&& t) {
  v = std::move(t);
}

}  // namespace console
