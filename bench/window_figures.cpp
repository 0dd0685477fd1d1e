// Figures for the real program in its window, on an X server of the benchmark's own (Xvfb, a
// 1600 x 1000 screen, where the window opens at twice the frame's size): the time from its
// start to the menu's first full frame, the CPU and wake-ups it uses while it waits (at a
// prompt, where the cursor blinks; in the key wait and a countdown, where nothing blinks), and
// the time from a typed key to its pixels on the X server; then the same waits on a Wayland
// compositor of its own (headless sway, a 1600 x 1000 output).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pixels/screen_pixels.h"
#include "support/figures.h"
#include "support/process_stats.h"
#include "support/simulated_machine.h"
#include "support/wayland_session.h"
#include "support/window_session.h"

// Last: Xlib's names (KeyPress among them) are macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
using support::WaylandSession;
using support::WindowSession;
using namespace std::chrono_literals;

constexpr int kStarts = 10;
constexpr std::chrono::seconds kPhase{5};
constexpr support::Millis kSettle{500};
constexpr int kKeys = 200;
constexpr std::string_view kIdleGoal = "<= 0.1 % of one core, <= 4 wake-ups/s when nothing blinks";

std::string microsText(double micros) {
  return bench::millis(micros);
}

console::TextScreen menuScreen() {
  support::SimulatedMachine machine;
  machine.runUntilKeysRunOut();
  return machine.screen();
}

void require(bool done, const char* what) {
  if (!done) throw std::runtime_error(what);
}

void measureStarts() {
  const console::TextScreen menu = menuScreen();
  std::vector<double> micros;
  for (int i = 0; i < kStarts; ++i) {
    WindowSession game;
    require(game.ready(), "the window did not open");
    game.setLookAgain(100us);
    require(game.waitForScreen(menu), "the menu did not appear");
    micros.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - game.startedAt()).count());
  }
  const bench::Spread spread = bench::spreadOf(micros);
  bench::printFigure("Window: start to the menu's first full frame (1408 x 896)",
                     "median " + microsText(spread.median) + ", max " + microsText(spread.max) +
                         " (" + std::to_string(kStarts) + " starts)");
}

// The on-CPU time and the context switches of the program's main thread, which runs the game
// and the window (the others are the audio output's).
struct ThreadReading {
  std::uint64_t nanos = 0;
  std::uint64_t switches = 0;
};

std::optional<ThreadReading> readMainThread(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  ThreadReading reading;
  std::ifstream schedstat(task + "/schedstat");
  if (!(schedstat >> reading.nanos)) return std::nullopt;
  std::ifstream status(task + "/status");
  std::string line;
  while (std::getline(status, line)) {
    for (const char* name : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      if (line.rfind(name, 0) == 0) reading.switches += std::stoull(line.substr(std::strlen(name)));
    }
  }
  return reading;
}

void printUsage(pid_t pid, std::string_view face, std::string_view what) {
  std::this_thread::sleep_for(kSettle);
  const auto before = bench::readCpu(pid);
  const auto mainBefore = readMainThread(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(kPhase);
  const auto after = bench::readCpu(pid);
  const auto mainAfter = readMainThread(pid);
  const double wallNanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  require(before && after && mainBefore && mainAfter, "the program's CPU time could not be read");
  const double percent =
      100.0 * static_cast<double>(bench::cpuNanosBetween(*before, *after)) / wallNanos;
  const double mainPercent =
      100.0 * static_cast<double>(mainAfter->nanos - mainBefore->nanos) / wallNanos;
  const double mainWakeUps =
      static_cast<double>(mainAfter->switches - mainBefore->switches) * 1e9 / wallNanos;
  const auto switches = bench::switchesBetween(*before, *after);
  char figure[192];
  std::snprintf(figure, sizeof figure,
                "%.3f %% of one core, %.1f wake-ups/s; game and window thread alone %.3f %%, "
                "%.1f wake-ups/s (over %lld s)",
                percent, switches ? static_cast<double>(*switches) * 1e9 / wallNanos : -1.0,
                mainPercent, mainWakeUps, static_cast<long long>(kPhase.count()));
  bench::printFigure(std::string(face) + ": CPU per wall second " + std::string(what), figure,
                     kIdleGoal);
}

// The same three waits in a window of each kind, its keys typed by `type`.
template <typename Session, typename Keys>
void printIdleUsage(Session& game, std::string_view face, const Keys& choices, const Keys& key) {
  require(game.waitForScreen(menuScreen()), "the menu did not appear");
  printUsage(game.program().pid(), face, "at the operation prompt (the cursor blinks)");
  require(game.type(choices), "the keys could not be typed");
  printUsage(game.program().pid(), face, "in the key wait (nothing blinks)");
  require(game.type(key), "the key could not be typed");
  printUsage(game.program().pid(), face, "during a countdown, nothing typed (nothing blinks)");
}

void measureIdle() {
  WindowSession game;
  require(game.ready(), "the window did not open");
  printIdleUsage(game, "Window",
                 std::vector<std::vector<std::string>>{
                     {"type", "1"}, {"key", "Return"}, {"type", "9"}, {"key", "Return"}},
                 std::vector<std::vector<std::string>>{{"key", "space"}});
}

// On sway's headless output (the pixman renderer; its own work is not counted).
void measureWaylandIdle() {
  WaylandSession game;
  if (game.cannotRunHere()) {
    bench::printNotMeasured("Wayland window: CPU per wall second", game.whyNot());
    return;
  }
  require(game.ready(), "the Wayland window did not open");
  printIdleUsage(
      game, "Wayland window",
      std::vector<std::vector<std::string>>{{"1"}, {"-k", "Return"}, {"9"}, {"-k", "Return"}},
      std::vector<std::vector<std::string>>{{"-k", "space"}});
}

// Types keys through the XTEST extension, as xdotool does, but from this process, so that the
// time a key is sent is known to the microsecond.
class KeyTyper {
 public:
  explicit KeyTyper(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
  ~KeyTyper() {
    if (connection_ != nullptr) XCloseDisplay(connection_);
  }
  bool ready() const { return connection_ != nullptr; }
  void press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(connection_, key);
    XTestFakeKeyEvent(connection_, code, True, CurrentTime);
    XTestFakeKeyEvent(connection_, code, False, CurrentTime);
    XFlush(connection_);
  }

 private:
  Display* connection_;
};

// Whether the glyph part of the cell (its rows above the cursor's underline) shows ink.
bool cellInked(WindowSession& game, const support::WindowGeometry& at, int row, int column) {
  const int scale = at.width / platform::kFramePixelWidth;
  const int left = at.left + (platform::kBorderPixelsX + (column - 1) * 8) * scale;
  const int top = at.top + (platform::kBorderPixelsY + (row - 1) * 16) * scale;
  const std::uint32_t background = game.server().pixels(left, top, 1, 1)[0];
  const std::vector<std::uint32_t> cell =
      game.server().pixels(left, top, 8 * scale, platform::kCursorFirstRow * scale);
  for (const std::uint32_t pixel : cell) {
    if (pixel != background) return true;
  }
  return false;
}

void measureKeys() {
  WindowSession game;
  require(game.ready(), "the window did not open");
  const console::TextScreen menu = menuScreen();
  require(game.waitForScreen(menu), "the menu did not appear");
  require(game.type({}), "the window could not be focused");
  KeyTyper typer(game.server().display());
  require(typer.ready(), "no connection to the X server");
  const auto at = game.geometry();
  require(at.has_value(), "the window is gone");
  std::vector<double> micros;
  for (int i = 0; i < kKeys; ++i) {
    const bool digit = i % 2 == 0;
    const auto sent = Clock::now();
    typer.press(digit ? XK_1 : XK_BackSpace);
    const auto deadline = sent + 5s;
    while (cellInked(game, *at, menu.cursorRow(), menu.cursorColumn()) != digit) {
      require(Clock::now() < deadline, "a typed key did not show");
      std::this_thread::sleep_for(20us);
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    std::this_thread::sleep_for(20ms);  // keys typed apart, as a person types them
  }
  bench::printFigure("Window: a typed key (digit or Backspace) to its pixels on the X server",
                     bench::describeLatency(bench::spreadOf(micros)), "median < 5 ms");
}

}  // namespace

int main() {
  int status = 0;
  struct Measure {
    const char* what;
    void (*run)();
  };
  for (const Measure& measure :
       {Measure{"start to first frame", measureStarts}, Measure{"CPU", measureIdle},
        Measure{"key to pixels", measureKeys}, Measure{"CPU on Wayland", measureWaylandIdle}}) {
    try {
      measure.run();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_window_figures: %s: %s\n", measure.what, failure.what());
      bench::printNotMeasured(std::string("Window: ") + measure.what,
                              "the run failed (see its log)");
      status = 1;
    }
  }
  return status;
}
