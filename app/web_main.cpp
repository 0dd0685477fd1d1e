// The game in a web page: the browser's machine behind the console, one game after another.
// Each run starts from the start state; at its end the last screen stays on the canvas and
// the page offers a new game.
#include "console/console.h"
#include "platform/local_clock.h"
#include "platform/web/canvas_display.h"
#include "platform/web/page.h"
#include "platform/web/page_keys.h"
#include "platform/web/page_waits.h"
#include "platform/web/read_aloud_display.h"
#include "platform/web/web_audio_tone_device.h"
#include "quiz/game.h"

namespace {

void waitForNewGame(platform::PageWaits& waits) {
  platform::page::offerNewGame(true);
  while (!platform::page::newGameAsked()) waits.sleepUntilInput(console::Micros::max());
  platform::page::offerNewGame(false);
}

}  // namespace

int main() {
  // The clock reads the browser's steady time and its local time of day.
  platform::LocalClock clock;
  platform::PageWaits waits(clock);
  platform::CanvasDisplay canvas(clock);
  // The screen's words go to the page's mirror and live region each time the game waits.
  platform::ReadAloudDisplay display(canvas);
  platform::PageKeys keys(waits);
  platform::WebAudioToneDevice tones(clock, waits);
  waits.add(canvas);
  waits.watch(display);
  waits.add(tones);
  for (;;) {
    {
      console::Console console({display, keys, clock, tones});
      quiz::runGame(console);
    }
    // Keys typed past the end belong to no game.
    platform::page::dropKeys();
    waitForNewGame(waits);
  }
}
