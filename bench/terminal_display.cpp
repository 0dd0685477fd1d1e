// Figures for the terminal display: what a full frame, a countdown second and a typed digit
// cost in bytes, and how long present() takes for a typed digit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/figures.h"

#include "console/text_screen.h"
#include "platform/terminal/terminal_display.h"

namespace {

using console::TextScreen;
using platform::ColorMode;

// The game's screen during a question: counters, status line, question.
TextScreen questionScreen() {
  TextScreen screen;
  screen.setColors(14, 4, 13);
  screen.clearScreen();
  screen.moveCursor(2, 1);
  screen.printText("Giuste:");
  screen.printNumber(3);
  screen.printText("Sbagliate:");
  screen.printNumber(1);
  screen.endLine();
  screen.moveCursor(8, 10);
  screen.printText("700 - 250 =");
  return screen;
}

// One countdown second as the game does it: the status line, then the question, each
// operation shown before the next.
void countdownSecond(TextScreen& screen, platform::TerminalDisplay& display, int secondsLeft) {
  screen.moveCursor(4, 8);
  display.present(screen);
  screen.printText("HAI ");
  display.present(screen);
  screen.printNumber(static_cast<float>(secondsLeft));
  display.present(screen);
  screen.printText("  SECONDI PER RISPONDERE. ");
  display.present(screen);
  screen.endLine();
  display.present(screen);
  screen.moveCursor(8, 10);
  display.present(screen);
  screen.printText("700 - 250 =");
  display.present(screen);
}

const char* modeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return "24-bit";
    case ColorMode::kIndexed256:
      return "256 colours";
    case ColorMode::kAnsi8:
      return "8 colours";
  }
  return "?";
}

void measure(ColorMode mode, int sink) {
  platform::TerminalDisplay display(sink, {mode, true});
  display.resize(25, 80);
  TextScreen screen = questionScreen();
  display.present(screen);
  const std::size_t firstFrame = display.bytesWritten();

  constexpr int kSeconds = 20;
  std::size_t before = display.bytesWritten();
  for (int s = kSeconds; s > 0; --s) countdownSecond(screen, display, s);
  const double perSecond = static_cast<double>(display.bytesWritten() - before) / kSeconds;

  // Typed digits with the cursor shown, as the line input echoes them.
  screen.moveCursor(10, 1);
  screen.setCursorShown(true);
  display.present(screen);
  constexpr int kDigits = 20000;
  std::vector<double> micros;
  micros.reserve(kDigits);
  before = display.bytesWritten();
  for (int i = 0; i < kDigits; ++i) {
    if (i % 60 == 0) screen.moveCursor(10, 1);
    // Each pass over the row writes other digits, so that every present has a change.
    screen.putChars(std::string(1, static_cast<char>('0' + i / 60 % 10)));
    const auto start = std::chrono::steady_clock::now();
    display.present(screen);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  const double perDigit = static_cast<double>(display.bytesWritten() - before) / kDigits;
  std::sort(micros.begin(), micros.end());
  const std::string where = std::string("display alone (") + modeName(mode) + ", to /dev/null)";
  char figure[160];
  std::snprintf(figure, sizeof figure,
                "first frame %zu B, countdown second %.1f B, typed digit %.1f B", firstFrame,
                perSecond, perDigit);
  bench::printFigure(where + ": bytes", figure);
  std::snprintf(figure, sizeof figure, "median %.1f us, p99 %.1f us (%d digits)",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], kDigits);
  bench::printFigure(where + ": present() of a typed digit", figure);
}

}  // namespace

int main() {
  const int sink = ::open("/dev/null", O_WRONLY);
  if (sink < 0) return 1;
  for (ColorMode mode : {ColorMode::kTrueColor, ColorMode::kIndexed256, ColorMode::kAnsi8}) {
    measure(mode, sink);
  }
  ::close(sink);
  return 0;
}
