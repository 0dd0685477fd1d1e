/*
 * Wraps the page's C functions, written in JavaScript, in C++ types. Flags cross as 0 or 1, text
 * as a pointer with its length, and a negative result standing for "nothing" becomes an empty
 * optional. No state is kept here.
 */
#include "platform/web/page.h"

#include <array>

// Implemented in page_library.js.
extern "C" {
// C linkage keeps these names unmangled, so the JavaScript side can supply them by name. Each
// signature has to agree with its counterpart there, since the C++ compiler cannot check the two
// against each other.
void numerandia_page_sleep(double millis, int wakeOnInput);
int numerandia_page_take_key(char* name, int size, int* modifiers);
void numerandia_page_drop_keys();
void numerandia_page_set_frame_layout(int frameWidth, int frameHeight, int gridLeft, int gridTop,
                                      int gridWidth, int gridHeight);
void numerandia_page_draw(const std::uint8_t* rgba, int frameWidth, int frameHeight, int x, int y,
                          int width, int height);
void numerandia_page_set_surround(std::uint32_t rgb);
void numerandia_page_show_text(const char* lines, int size);
void numerandia_page_say(const char* lines, int size);
void numerandia_page_offer_new_game(int shown);
int numerandia_page_new_game_asked();
void numerandia_page_set_audio_rate(int samplesPerSecond);
double numerandia_page_audio_frame();
void numerandia_page_play(const std::int16_t* samples, int count, double frame);
int numerandia_page_has_audio();
}

namespace platform::page {

namespace {

// The modifier bits numerandia_page_take_key reports.
constexpr int kShiftBit = 1, kCtrlBit = 2, kAltBit = 4;
// Longer than any key value the browser gives (the longest names are about 20 characters).
constexpr int kKeyNameSize = 64;

}  // namespace

void sleep(double millis, bool wakeOnInput) {
  numerandia_page_sleep(millis, wakeOnInput ? 1 : 0);
}

std::optional<DomKey> takeKey() {
  // The page writes the key's name into this buffer and its modifier bits into `modifiers`, and
  // returns the name's length in bytes.
  std::array<char, kKeyNameSize> name{};
  int modifiers = 0;
  const int length = numerandia_page_take_key(name.data(), kKeyNameSize, &modifiers);
  // Only a negative length means that no key waits, which is what ends a caller's loop over
  // takeKey.
  if (length < 0) return std::nullopt;
  // The name is copied by its length, so it outlives the buffer and needs no terminating zero.
  // Modifier bits of 5 mean Shift (1) and Alt (4) without Ctrl.
  return DomKey{std::string(name.data(), static_cast<std::size_t>(length)),
                (modifiers & kShiftBit) != 0, (modifiers & kCtrlBit) != 0,
                (modifiers & kAltBit) != 0};
}

void dropKeys() {
  numerandia_page_drop_keys();
}

void setFrameLayout(int frameWidth, int frameHeight, int gridLeft, int gridTop, int gridWidth,
                    int gridHeight) {
  numerandia_page_set_frame_layout(frameWidth, frameHeight, gridLeft, gridTop, gridWidth,
                                   gridHeight);
}

void drawFrame(const std::uint8_t* rgba, int frameWidth, int frameHeight, int x, int y, int width,
               int height) {
  // `rgba` points at the start of the whole frame, not at the rectangle's first pixel; x and y
  // pick the rectangle out.
  numerandia_page_draw(rgba, frameWidth, frameHeight, x, y, width, height);
}

void setSurroundColor(std::uint32_t rgb) {
  numerandia_page_set_surround(rgb);
}

void showScreenText(std::string_view lines) {
  // The size goes along because a string_view need not end in a zero byte.
  numerandia_page_show_text(lines.data(), static_cast<int>(lines.size()));
}

void say(std::string_view lines) {
  numerandia_page_say(lines.data(), static_cast<int>(lines.size()));
}

void offerNewGame(bool shown) {
  numerandia_page_offer_new_game(shown ? 1 : 0);
}

bool newGameAsked() {
  return numerandia_page_new_game_asked() != 0;
}

void setAudioSampleRate(int samplesPerSecond) {
  numerandia_page_set_audio_rate(samplesPerSecond);
}

std::optional<double> audioFrame() {
  const double frame = numerandia_page_audio_frame();
  // Position 0 is a valid place on the audio clock, so only negative values mean that nothing can
  // sound yet.
  if (frame < 0) return std::nullopt;
  return frame;
}

void playSamples(const std::int16_t* samples, std::size_t count, double frame) {
  numerandia_page_play(samples, static_cast<int>(count), frame);
}

bool hasAudio() {
  return numerandia_page_has_audio() != 0;
}

}  // namespace platform::page
