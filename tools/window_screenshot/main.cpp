// Takes the pictures of the window for the documentation: the real program in its window on an
// X server of its own (Xvfb, a screen on which the window opens at the frame's own size), a
// subtraction under the countdown with its answer typed as real keys; the window's pixels are
// read back once they are the game's own screen as the renderer draws it, and written as PNG.
//
//   window_screenshot <directory>   writes window-question.png there
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/simulated_machine.h"
#include "support/window_session.h"
#include "tools/png/png_writer.h"

namespace {

using namespace std::chrono_literals;
using support::Micros;
using support::SimulatedMachine;

constexpr const char* kChoices = "2\r3\r ";  // a subtraction at level 3, its key typed ahead
constexpr int kAnswerRow = 8;
constexpr int kTimeOutRow = 13;
constexpr int kRightAnswerRow = 15;
constexpr Micros kTypedAt{2'000'000};

// The answer the first question expects, learnt by letting it time out.
std::string expectedAnswer() {
  SimulatedMachine machine;
  machine.type(Micros{0}, kChoices);
  machine.runUntilKeysRunOut();
  int answer = 0;
  if (std::sscanf(machine.row(kRightAnswerRow).c_str(), " La risposta esatta era %d", &answer) !=
      1) {
    throw std::runtime_error("the time-out shows no answer");
  }
  return std::to_string(answer);
}

// Every screen of the countdown on which the whole answer stands typed.
std::vector<console::TextScreen> screensWithTheAnswer(const std::string& digits) {
  SimulatedMachine machine;
  machine.type(Micros{0}, kChoices);
  machine.type(kTypedAt, digits);
  machine.runUntilKeysRunOut();
  std::vector<console::TextScreen> screens;
  for (const support::Frame& frame : machine.display.frames()) {
    const std::string row = frame.screen.rowText(kAnswerRow);
    const std::size_t question = row.find('?');
    const bool typed = frame.at >= kTypedAt && question != std::string::npos &&
                       row.find(digits, question) != std::string::npos;
    const bool timedOut =
        frame.screen.rowText(kTimeOutRow).find("Mi dispiace") != std::string::npos;
    if (typed && !timedOut) screens.push_back(frame.screen);
  }
  return screens;
}

void require(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    const std::string digits = expectedAnswer();
    const std::vector<console::TextScreen> wanted = screensWithTheAnswer(digits);
    require(!wanted.empty(), "the simulated game never shows the typed answer");
    support::WindowSession game({.screen = {1024, 768}});
    require(game.ready(), game.whyNot());
    require(
        game.typeAhead(
            {{"type", "2"}, {"key", "Return"}, {"type", "3"}, {"key", "Return"}, {"type", " "}}),
        "the choices could not be typed");
    require(game.type({{"type", "--delay", "150", digits}}), "the answer could not be typed");
    require(game.waitForAnyScreen(wanted, 30s),
            "the window did not show the answer: " + game.report());
    const auto at = game.geometry();
    require(at.has_value(), "the window is gone");
    const std::filesystem::path path = std::filesystem::path(argv[1]) / "window-question.png";
    require(png::writeRgb(path.string(), at->width, at->height, game.shown()),
            "cannot write " + path.string());
    std::printf("%s\n", path.c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "window_screenshot: %s\n", failure.what());
    return 1;
  }
  return 0;
}
