// The page the game runs in, as the C++ side sees it: every call from the game's code to the
// browser goes through here (the other side is page_library.js and page.js). The page keeps
// what arrives between the game's looks (keys typed or tapped, the new-game button) until the
// game takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/web/dom_keys.h"

namespace platform::page {

// --- Sleeping. ---
// Gives the browser back its event loop until `millis` milliseconds have passed (never, for
// a negative value) or, with `wakeOnInput`, until something arrives for the game: a key, a
// tap of the keypad or the new-game button; then it returns at once when something already
// waits.
void sleep(double millis, bool wakeOnInput);

// --- Keys. ---
// The oldest key event not yet taken, in typing order.
std::optional<DomKey> takeKey();
// Drops every key event not yet taken.
void dropKeys();

// --- The canvas. ---
// The frames drawn from now on: `frameWidth` x `frameHeight` pixels, the PC's grid the
// rectangle (gridLeft, gridTop, gridWidth, gridHeight) of it and the rest its border, which
// the page may show less of where room is short.
void setFrameLayout(int frameWidth, int frameHeight, int gridLeft, int gridTop, int gridWidth,
                    int gridHeight);
// Puts the rectangle (x, y, width, height) of `rgba`, a frame of `frameWidth` x `frameHeight`
// pixels of 4 bytes each (red, green, blue, alpha), on the canvas at the same place.
void drawFrame(const std::uint8_t* rgba, int frameWidth, int frameHeight, int x, int y, int width,
               int height);
// Paints the page around the canvas in `rgb` (0xRRGGBB), the colour of the screen's border.
void setSurroundColor(std::uint32_t rgb);

// --- The screen as text, for assistive technology. ---
// Puts `lines` (UTF-8, one row of the screen a line) into the page's hidden mirror of the
// screen, in place of what it held.
void showScreenText(std::string_view lines);
// Has the page's live region say `lines` (UTF-8, one line each), politely, after whatever it
// is saying.
void say(std::string_view lines);

// --- The end of a run. ---
// Shows the button for a new game, or takes it away.
void offerNewGame(bool shown);
// Whether the button has been pressed since it was last shown.
bool newGameAsked();

// --- Sound. ---
// The rate of the audio clock the page opens once the player has touched a key: the samples
// are played at this rate, and the browser converts them for the output if it must.
void setAudioSampleRate(int samplesPerSecond);
// The audio output's position in samples of its clock, or nothing while it cannot sound yet
// (the page has had no key or tap, or has no audio at all).
std::optional<double> audioFrame();
// Plays `count` samples (signed 16 bits) starting at sample `frame` of the audio clock.
void playSamples(const std::int16_t* samples, std::size_t count, double frame);
// Whether the browser can sound anything at all.
bool hasAudio();

}  // namespace platform::page
