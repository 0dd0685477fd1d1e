#include "platform/web/screen_speech.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr int kRows = console::TextScreen::screenRows;
// Rows 1 to 24 scroll; row 25 never moves.
constexpr int kScrollingRows = console::TextScreen::scrollingRows;
// A number said whole however many digits it has; longer runs are no count worth saying.
constexpr std::size_t kLongestCount = 9;

bool isBlank(std::uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text with every run of digits standing as one '#', and the runs themselves.
struct NumberSkeleton {
  std::string words;
  std::vector<std::string_view> numbers;
};

NumberSkeleton skeletonOf(std::string_view text) {
  NumberSkeleton skeleton;
  for (std::size_t at = 0; at < text.size();) {
    if (!isDigit(text[at])) {
      skeleton.words += text[at++];
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    skeleton.words += '#';
    skeleton.numbers.push_back(text.substr(start, at - start));
  }
  return skeleton;
}

// The first number that differs where `now` and `before` differ in their numbers alone.
std::optional<std::string_view> changedNumber(std::string_view now, std::string_view before) {
  const NumberSkeleton a = skeletonOf(now);
  const NumberSkeleton b = skeletonOf(before);
  if (a.words != b.words) return std::nullopt;
  for (std::size_t i = 0; i < a.numbers.size(); ++i) {
    if (a.numbers[i] != b.numbers[i]) return a.numbers[i];
  }
  return std::nullopt;
}

bool countWorthSaying(std::string_view number) {
  if (number.size() > kLongestCount) return false;
  long value = 0;
  for (const char digit : number) value = value * 10 + (digit - '0');
  return value > 0 && (value <= 5 || value % 10 == 0);
}

// How many rows the screen scrolled between `before` and `now`: the shift that lines up the
// most rows of text, none unless a shift lines up more than none does.
int scrollBetween(const ScreenSpeech::Rows& before, const ScreenSpeech::Rows& now) {
  int best = 0;
  int bestMatches = -1;
  for (int shift = 0; shift < kScrollingRows; ++shift) {
    int matches = 0;
    for (int row = 0; row + shift < kScrollingRows; ++row) {
      if (!now[row].empty() && now[row] == before[row + shift]) ++matches;
    }
    if (matches > bestMatches) {
      best = shift;
      bestMatches = matches;
    }
  }
  return best;
}

// Whether row text `now`, where `before` stood, is news to say.
bool worthSaying(const std::string& now, const std::string& before) {
  if (now.empty() || now == before) return false;
  if (before.empty()) return true;
  // Typing echoed at the end of a row, or taken back.
  if (startsWith(now, before) || startsWith(before, now)) return false;
  if (const auto number = changedNumber(now, before)) return countWorthSaying(*number);
  return true;
}

}  // namespace

std::string rowSpeechText(const console::TextScreen& screen, int row) {
  std::string text;
  bool blankPending = false;
  for (int column = 1; column <= screen.lineWidth(); ++column) {
    const std::uint8_t code = screen.cell(row, column).code;
    if (isBlank(code)) {
      blankPending = true;
      continue;
    }
    if (blankPending && !text.empty()) text += ' ';
    blankPending = false;
    text += cp437Utf8(code);
  }
  return text;
}

void ScreenSpeech::show(const console::TextScreen& screen) {
  bool blank = true;
  for (int row = 1; row <= kRows; ++row) {
    shown_[row - 1] = rowSpeechText(screen, row);
    blank = blank && shown_[row - 1].empty();
  }
  // Whatever comes on a cleared screen is read afresh.
  if (blank) heard_ = shown_;
}

ScreenSpeech::Reading ScreenSpeech::settle() {
  Reading reading;
  for (const std::string& row : shown_) {
    if (!row.empty()) reading.rows.push_back(row);
  }
  reading.rowsChanged = reading.rows != lastRows_;
  lastRows_ = reading.rows;

  const int scrolled = scrollBetween(heard_, shown_);
  for (int row = 0; row < kRows; ++row) {
    std::string before;
    if (row >= kScrollingRows) {
      before = heard_[row];
    } else if (row + scrolled < kScrollingRows) {
      before = heard_[row + scrolled];
    }
    if (worthSaying(shown_[row], before)) reading.said.push_back(shown_[row]);
  }
  heard_ = shown_;
  return reading;
}

}  // namespace platform
