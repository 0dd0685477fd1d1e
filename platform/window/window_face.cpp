#include "platform/window/window_face.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace platform {

namespace {

using console::Micros;

// The wait until `wake` in whole milliseconds, rounded up so that the wait never ends before
// it; -1 for no limit.
int millisecondsUntil(Micros wake, Micros now) {
  if (wake == Micros::max()) return -1;
  if (wake <= now) return 0;
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  return static_cast<int>(std::min<std::int64_t>(millis, INT_MAX));
}

bool closes(const SDL_Event& event) {
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

WindowFace::WindowFace(SdlWindow& window, console::MachineClock& clock)
    : window_(window), clock_(clock), start_(clock.now()) {}

Micros WindowFace::sinceStart() const {
  return clock_.now() - start_;
}

// The phases as far as they change what `screen` shows: those it does not show are left at
// their shown half, so that their changes call for no redraw.
BlinkPhases WindowFace::phasesShown(const console::TextScreen& screen) const {
  const BlinkUse use = blinkUseOf(screen);
  const BlinkPhases now = blinkPhasesAt(sinceStart().count());
  return {!use.cells || now.blinkingCellsShown, !use.cursor || now.cursorShown};
}

void WindowFace::present(const console::TextScreen& screen) {
  screen_ = screen;
  drawIfChanged();
}

void WindowFace::finish(const console::TextScreen& screen) {
  present(screen);
}

void WindowFace::drawIfChanged() {
  const BlinkPhases phases = phasesShown(screen_);
  if (drawn_ && phases == drawnPhases_ && samePicture(screen_, drawnScreen_)) return;
  renderScreen(screen_, phases, frame_);
  window_.show(frame_);
  drawnScreen_ = screen_;
  drawnPhases_ = phases;
  drawn_ = true;
}

void WindowFace::handle(const SDL_Event& event) {
  if (closes(event)) throw WindowClosed{};
  translator_.translate(event, typed_);
}

void WindowFace::pumpEvents() {
  while (const auto event = window_.nextEvent(0)) handle(*event);
  window_.repaintIfDue();
  drawIfChanged();
}

void WindowFace::collectKeys(console::KeyQueue& queue) {
  pumpEvents();
  queue.insert(queue.end(), typed_.begin(), typed_.end());
  typed_.clear();
}

void WindowFace::waitForKeys(Micros deadline) {
  for (;;) {
    pumpEvents();
    const Micros now = clock_.now();
    if (!typed_.empty() || now >= deadline) return;
    Micros wake = deadline;
    if (const auto blink = nextBlinkChangeAfter(sinceStart().count(), blinkUseOf(screen_))) {
      wake = std::min(wake, start_ + Micros{*blink});
    }
    if (const auto event = window_.nextEvent(millisecondsUntil(wake, now))) handle(*event);
  }
}

void WindowFace::holdUntilKeyOrClose() {
  pumpEvents();
  typed_.clear();
  while (typed_.empty()) waitForKeys(Micros::max());
}

}  // namespace platform
