#include "support/game_session.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

// Long enough for a slow start under load; a benchmark that waits this long has failed.
constexpr support::Millis kTimeout{20000};
// A countdown second writes its status line and question in a burst of a few writes; this
// is ample time for the burst to end.
constexpr support::Millis kSettle{100};

// The screen as text for a failure message: trailing blanks and empty rows left out.
std::string screenForMessage(const std::string& screen) {
  std::string out;
  std::size_t start = 0;
  while (start <= screen.size()) {
    auto end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string row = screen.substr(start, end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    out += "  |" + row + "\n";
    start = end + 1;
  }
  while (out.size() >= 4 && out.compare(out.size() - 4, 4, "  |\n") == 0)
    out.resize(out.size() - 4);
  return out.empty() ? "  (nothing)\n" : out;
}

}  // namespace

std::string audioDriver() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && *driver ? driver : "dummy";
}

support::PtyOptions defaultTerminal() {
  support::PtyOptions options;
  options.extraEnvironment.push_back("SDL_AUDIODRIVER=" + audioDriver());
  if (const char* file = std::getenv("SDL_DISKAUDIOFILE")) {
    options.extraEnvironment.push_back(std::string("SDL_DISKAUDIOFILE=") + file);
  }
  return options;
}

GameSession::GameSession(support::PtyOptions options) : terminal_(std::move(options)) {}

void GameSession::waitFor(std::string_view text) {
  waitUntil([&] { return terminal_.terminal().contains(text); }, "\"" + std::string(text) + "\"");
}

void GameSession::waitUntil(const std::function<bool()>& done, std::string_view what) {
  if (!terminal_.waitUntil(done, kTimeout)) {
    throw std::runtime_error("the program did not show " + std::string(what) +
                             "; the screen shows:\n" + screenForMessage(terminal_.screenText()));
  }
}

void GameSession::reachOperationPrompt() {
  waitUntil(
      [&] { return terminal_.terminal().contains(kOperationPrompt) && terminal_.cursor().visible; },
      "the operation prompt with the cursor");
}

void GameSession::chooseOperationAndLevel(int operation, int level) {
  terminal_.send(std::to_string(operation) + "\r" + std::to_string(level) + "\r");
  waitFor(kKeyRequest);
}

void GameSession::startQuestion() {
  terminal_.send(" ");
  waitFor(kStatusLineEnd);
}

std::optional<int> GameSession::secondsLeft() const {
  const std::string row = terminal_.rowText(kStatusRow);
  const auto at = row.find("HAI ");
  if (at == std::string::npos || row.find(kStatusLineEnd) == std::string::npos) return {};
  int seconds = 0;
  if (std::sscanf(row.c_str() + at + 4, "%d", &seconds) != 1) return {};
  return seconds;
}

int GameSession::waitForNextSecond() {
  const std::optional<int> shown = secondsLeft();
  waitUntil(
      [&] {
        const auto now = secondsLeft();
        return now && now != shown;
      },
      "the next countdown second");
  terminal_.pump(kSettle);
  return secondsLeft().value_or(-1);
}

}  // namespace bench
