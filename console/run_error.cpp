#include "console/run_error.h"

#include <string_view>

namespace console {

namespace {

std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The file's name and the line make the number, so it does not change when the tree is
// built elsewhere; the low five decimal digits are the line, for a reader of the message.
std::uint32_t positionOf(const Where& where) {
  std::uint32_t hash = 2166136261u;
  for (const char c : baseName(where.file_name())) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  const std::uint32_t fileNumber = hash % 40000u;
  const std::uint32_t line = where.line() % 100000u;
  const std::uint32_t position = fileNumber * 100000u + line;
  return position == 0 ? 1 : position;
}

void raiseRunError(std::uint8_t code, const Where& where) {
  throw RunError{code, code >= 241 ? 0u : positionOf(where)};
}

std::uint8_t PendingError::take() {
  const std::uint8_t code = code_;
  code_ = 0;
  return code;
}

void PendingError::check(const Where& where) {
  if (const std::uint8_t code = take(); code != 0) raiseRunError(code, where);
}

}  // namespace console
