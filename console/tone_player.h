// The tone player: interprets music strings (notes, pauses, octave, length, tempo and
// articulation commands) and hands each note to the tone queue.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/run_error.h"

namespace console {

class ToneQueue;

// Divisors of octave 0 from C to B; octave k shifts them right by k bits.
inline constexpr std::array<std::uint16_t, 12> pitchTable = {
    18078, 17016, 16070, 15225, 14463, 13559, 12761, 12052, 11418, 10847, 10220, 9642};

// What music strings change, kept from one string to the next for the whole run.
struct ToneSettings {
  int octave = 4;             // 0 to 6
  int noteLength = 4;         // 1 whole, 2 half, 4 quarter ... 64
  int tempo = 120;            // quarter notes a minute, 32 to 255
  int wholeNoteTicks = 1165;  // 139825 / tempo: a whole note lasts 240 / tempo seconds
  int articulationShift = 3;  // silent share = length >> shift: 3 normal, 16 legato, 1 staccato
  bool playInBackground = false;
};

class TonePlayer {
 public:
  // `queue` must outlive the player.
  explicit TonePlayer(ToneQueue& queue) : queue_(queue) {}

  // Interprets `music` from left to right and queues one tone per note or pause. In the
  // foreground (the default, "MF") returns once nothing waits and the tone in progress has at
  // most 10 ticks left; in the background ("MB") once the last note is queued. Any fault in
  // the string raises run error 5 at `where`; what was queued before it still sounds, and the
  // settings changed before it stay changed. `firstNoteQueued`, if given, is called once, right
  // after the string's first note (not a pause) is queued.
  void playTune(std::string_view music, const Where& where,
                const std::function<void()>& firstNoteQueued = {});
  // Puts the settings to their start values: octave 4, quarter notes, tempo 120, normal
  // articulation, foreground.
  void resetToneSettings() { settings_ = ToneSettings{}; }
  const ToneSettings& settings() const { return settings_; }

 private:
  ToneQueue& queue_;
  ToneSettings settings_;
};

}  // namespace console
