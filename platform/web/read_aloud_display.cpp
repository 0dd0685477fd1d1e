/*
 * Sends each screen to the canvas at once but holds its words back until the game sleeps, so
 * several screens shown in a row are read as the last one stands.
 */
#include "platform/web/read_aloud_display.h"

#include <string>
#include <vector>

#include "platform/web/page.h"

namespace platform {

namespace {

std::string linesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

void ReadAloudDisplay::present(const console::TextScreen& screen) {
  canvas_.present(screen);
  speech_.show(screen);
  shownSinceSleep_ = true;
}

void ReadAloudDisplay::finish(const console::TextScreen& screen) {
  canvas_.finish(screen);
  speech_.show(screen);
  shownSinceSleep_ = true;
}

void ReadAloudDisplay::beforeSleep() {
  // Repeated sleeps with no new screen between them leave the page's text alone.
  if (!shownSinceSleep_) return;
  shownSinceSleep_ = false;
  const ScreenSpeech::Reading reading = speech_.settle();
  // The mirror is rewritten only when its rows differ.
  if (reading.rowsChanged) page::showScreenText(linesOf(reading.rows));
  if (!reading.said.empty()) page::say(linesOf(reading.said));
}

}  // namespace platform
