#include "platform/window/window_face.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace platform {

namespace {

using console::Micros;

// The game may poll for keys hundreds of times in a burst; asking the window system each time
// would cost a system call or more for nothing. Keys typed meanwhile wait in its queue, in
// order, until the next look, at most this much later.
constexpr Micros kCollectLooksApart{2000};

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

bool movesPointer(const SDL_Event& event) {
  return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
         event.type == SDL_MOUSEWHEEL;
}

}  // namespace

WindowFace::WindowFace(SdlWindow& window, console::MachineClock& clock)
    : window_(window), clock_(clock), shown_(clock.now()) {}

void WindowFace::present(const console::TextScreen& screen) {
  shown_.show(screen);
  drawIfChanged();
}

void WindowFace::finish(const console::TextScreen& screen) {
  shown_.showLast(screen);
  drawIfChanged();
  lastScreenShown_ = true;
}

void WindowFace::drawIfChanged() {
  if (const auto changed = shown_.paintAt(clock_.now(), window_.frame())) {
    window_.show(*changed);
  }
}

void WindowFace::handle(const SDL_Event& event) {
  if (closes(event)) {
    // Closed on the last screen, the game still ends as it would (its tones, its status).
    if (!lastScreenShown_) throw WindowClosed{};
    closedOnLastScreen_ = true;
    return;
  }
  // The pointer keeps out of the way of the screen while keys are typed.
  if (event.type == SDL_KEYDOWN) window_.showPointer(false);
  if (movesPointer(event)) window_.showPointer(true);
  if (isFullscreenKey(event)) {
    if (event.key.repeat == 0) window_.toggleFullscreen();
    return;
  }
  translator_.translate(event, typed_);
}

void WindowFace::pumpEvents() {
  lastPump_ = clock_.now();
  window_.receiveEvents();
  handleReceivedEvents();
}

void WindowFace::handleReceivedEvents() {
  while (const auto event = window_.takeEvent()) handle(*event);
  window_.repaintIfDue();
  if (shown_.changeDue(clock_.now())) drawIfChanged();
}

void WindowFace::collectKeys(console::KeyQueue& queue) {
  if (!lastPump_ || clock_.now() - *lastPump_ >= kCollectLooksApart) pumpEvents();
  for (const console::KeyPress key : typed_) queue.push(key);
  typed_.clear();
}

void WindowFace::waitForKeys(Micros deadline) {
  // The window system's wait takes in what it has sent before it sleeps, and the events it
  // took in besides the one it returns wait to be handled.
  for (;;) {
    const Micros now = clock_.now();
    if (!typed_.empty() || closedOnLastScreen_ || now >= deadline) return;
    const Micros wake = std::min(deadline, shown_.nextChange().value_or(Micros::max()));
    if (const auto event = window_.waitForEvent(millisecondsUntil(wake, now))) handle(*event);
    lastPump_ = clock_.now();
    handleReceivedEvents();
  }
}

void WindowFace::holdUntilKeyOrClose() {
  pumpEvents();
  typed_.clear();
  while (typed_.empty() && !closedOnLastScreen_) waitForKeys(Micros::max());
}

}  // namespace platform
