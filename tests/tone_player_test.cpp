#include "console/tone_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_error.h"
#include "console/tone_queue.h"
#include "support/simulated_tone_device.h"
#include "support/virtual_clock.h"

namespace console {
namespace {

using support::SimulatedToneDevice;
using support::ToneSegment;
using support::VirtualClock;

// A divisor no music string can give: marks the end of what a string queued.
constexpr std::uint16_t kMarkerDivisor = 60000;

// One note as heard: its pitch, how long it sounds, and the silence up to the next note.
struct HeardNote {
  std::uint16_t divisor;
  std::uint64_t soundTicks;
  std::uint64_t silentTicks;
  bool operator==(const HeardNote&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HeardNote& note) {
  return out << "{" << note.divisor << ", " << note.soundTicks << ", " << note.silentTicks << "}";
}

class TonePlayerTest : public ::testing::Test {
 protected:
  void play(std::string_view music) { player_.playTune(music, where_); }

  // Plays `music`, lets it sound to its end and returns its notes.
  std::vector<HeardNote> notesOf(std::string_view music) {
    play(music);
    queue_.queueTone(kMarkerDivisor, 1, 0, where_);
    queue_.waitTonesDone();
    std::vector<HeardNote> notes;
    const std::vector<ToneSegment> tones = device_.tones();
    for (std::size_t i = firstTone_; i + 1 < tones.size(); ++i) {
      notes.push_back(
          {tones[i].divisor, tones[i].ticks(), tones[i + 1].startTick - tones[i].endTick});
    }
    firstTone_ = tones.size();
    return notes;
  }

  VirtualClock clock_;
  SimulatedToneDevice device_{clock_};
  ToneQueue queue_{device_};
  TonePlayer player_{queue_};
  const Where where_ = Where::current();
  std::size_t firstTone_ = 0;
};

TEST_F(TonePlayerTest, StartSettings) {
  const ToneSettings& settings = player_.settings();
  EXPECT_EQ(settings.octave, 4);
  EXPECT_EQ(settings.noteLength, 4);
  EXPECT_EQ(settings.tempo, 120);
  EXPECT_EQ(settings.wholeNoteTicks, 1165);
  EXPECT_EQ(settings.articulationShift, 3);
  EXPECT_FALSE(settings.playInBackground);
}

// Both warnings lower the octave three times and play one C: octave 1 the first time,
// octave 0 ever after, 255 ticks of tone and 36 of silence.
TEST_F(TonePlayerTest, TheGamesWarningsFirstAnOctaveAboveTheLaterOnes) {
  const HeardNote first{9039, 255, 36};   // 132.00 Hz
  const HeardNote later{18078, 255, 36};  // 66.00 Hz
  EXPECT_EQ(notesOf("<<<c"), std::vector{first});
  EXPECT_EQ(notesOf("<<<c"), std::vector{later});
  EXPECT_EQ(notesOf("<<<C"), std::vector{later});
  EXPECT_EQ(player_.settings().octave, 0);
}

TEST_F(TonePlayerTest, AWarningReturns245TicksAfterItsToneBegan) {
  play("<<<c");
  const ToneSegment tone = device_.tones().at(0);
  EXPECT_EQ(device_.ticks(), tone.startTick + 245);
  EXPECT_EQ(queue_.speakerDivisor(), 9039) << "the last 10 ticks sound after the return";
  // A second warning right away follows the first one's silence.
  play("<<<c");
  const std::vector<ToneSegment> tones = device_.tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[1].startTick, tone.startTick + 255 + 36);
  EXPECT_EQ(device_.ticks(), tones[1].startTick + 245);
}

// The console rings the bell in place of an unheard warning once its note is queued: the hook
// runs once a string, after its first note, and never for a string of pauses and settings.
TEST_F(TonePlayerTest, TheFirstNoteQueuedIsToldOnce) {
  struct Case {
    const char* music;
    int told;
  } const cases[] = {{"<<<c", 1}, {"MBCDE", 1}, {"P4N0<>L8", 0}, {"", 0}, {"P4C", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    int told = 0;
    player_.playTune(c.music, where_, [&] {
      ++told;
      EXPECT_EQ(queue_.state(), TonePlayerState::playing) << "told before the note was queued";
    });
    EXPECT_EQ(told, c.told);
    queue_.waitTonesDone();
  }
}

TEST_F(TonePlayerTest, NotesLengthsAndArticulation) {
  struct Case {
    const char* music;
    std::vector<HeardNote> notes;  // each case starts from the start settings
  } const cases[] = {
      {"C", {{1129, 255, 36}}},     // 18078 >> 4
      {"C4.", {{1129, 382, 54}}},   // 291 + 145 = 436
      {"C4..", {{1129, 445, 63}}},  // 436 + 72 = 508
      {"C.", {{1129, 382, 54}}},
      {"L8C", {{1129, 127, 18}}},  // 145
      {"C8", {{1129, 127, 18}}},
      {"C0004", {{1129, 255, 36}}},
      {"MLCD", {{1129, 291, 0}, {1004, 291, 0}}},
      {"MSC", {{1129, 146, 145}}},  // 291: the larger half sounds
      {"MSMNC", {{1129, 255, 36}}},
      {"T255L64C", {{1129, 7, 1}}},  // 548 / 64 = 8
      {"T255C64", {{1129, 7, 1}}},
      {"T32C1", {{1129, 3823, 546}}},  // 4369, the longest note
      {"O0C", {{18078, 255, 36}}},
      {"O6B", {{150, 255, 36}}},
      {"C#D-C+E-B-",
       {{1063, 255, 36}, {1063, 255, 36}, {1063, 255, 36}, {951, 255, 36}, {638, 255, 36}}},
      {"N1N13N84", {{18078, 255, 36}, {9039, 255, 36}, {150, 255, 36}}},
      {"N49.", {{1129, 382, 54}}},  // C of octave 4
      {"cdmlEmsf", {{1129, 255, 36}, {1004, 255, 36}, {903, 291, 0}, {847, 146, 145}}},
      {" C \t#\n4 . ;D,E", {{1063, 382, 54}, {1004, 255, 36}, {903, 255, 36}}},
      {"O0<C", {{18078, 255, 36}}},   // stays at 0
      {"O6>C", {{282, 255, 36}}},     // stays at 6
      {"C65536", {{1129, 255, 36}}},  // the length overflows: the default length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    player_.resetToneSettings();
    EXPECT_EQ(notesOf(c.music), c.notes);
  }
}

TEST_F(TonePlayerTest, PausesAreSilenceOfANoteLength) {
  struct Case {
    const char* music;
    std::uint64_t silentTicks;  // after the C, up to the D
  } const cases[] = {
      {"CPD", 36 + 291},  // the default length
      {"CN0D", 36 + 291},  {"CP8D", 36 + 145}, {"CP4.D", 36 + 436},
      {"CN0.D", 36 + 436}, {"MLCPD", 291},  // a legato pause is silent all through
      {"L16CPD", 9 + 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    player_.resetToneSettings();
    const auto notes = notesOf(c.music);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].silentTicks, c.silentTicks);
  }
}

TEST_F(TonePlayerTest, SettingsLastFromOneStringToTheNextUntilReset) {
  play("O2 L8 T200 MS MB");
  const ToneSettings& settings = player_.settings();
  EXPECT_EQ(settings.octave, 2);
  EXPECT_EQ(settings.noteLength, 8);
  EXPECT_EQ(settings.tempo, 200);
  EXPECT_EQ(settings.wholeNoteTicks, 699);
  EXPECT_EQ(settings.articulationShift, 1);
  EXPECT_TRUE(settings.playInBackground);
  player_.resetToneSettings();
  EXPECT_EQ(player_.settings().octave, 4);
  EXPECT_EQ(player_.settings().wholeNoteTicks, 1165);
  EXPECT_FALSE(player_.settings().playInBackground);
}

TEST_F(TonePlayerTest, EveryFaultInTheStringIsRunError5) {
  const char* const faults[] = {
      "O7", "L0",  "L65", "T31", "T256", "N85",    "E#",      "B+", "C-",   "F-", "C0", "C65",
      "P0", "P65", "MX",  "M",   "M N",  "H",      "Z",       "5",  "C4 4", "X",  "=",  "O=",
      "C=", "O",   "L",   "T",   "N",    "L65536", "C655360", "!",  "\r",   "Y",
  };
  for (const char* music : faults) {
    SCOPED_TRACE(music);
    player_.resetToneSettings();
    try {
      play(music);
      ADD_FAILURE() << "no run error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code, kIllegalFunctionCall);
      EXPECT_EQ(error.position, positionOf(where_));
    }
  }
}

TEST_F(TonePlayerTest, WhatWasQueuedBeforeAFaultSoundsAndItsSettingsStay) {
  EXPECT_THROW(play("O3 C D L0 E"), RunError);
  EXPECT_EQ(player_.settings().octave, 3);
  queue_.waitTonesDone();
  const std::vector<ToneSegment> tones = device_.tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].divisor, 18078 >> 3);
  EXPECT_EQ(tones[1].divisor, 16070 >> 3);
  EXPECT_EQ(tones[1].ticks(), 255u);
}

TEST_F(TonePlayerTest, AnEmptyStringReturnsAtOnce) {
  play("");
  play(" ,; ");
  EXPECT_EQ(device_.ticks(), 0u);
  EXPECT_EQ(queue_.state(), TonePlayerState::atRest);
}

TEST_F(TonePlayerTest, InTheBackgroundTheCallReturnsOnceAllIsQueued) {
  play("MB CDE");
  EXPECT_EQ(device_.ticks(), 0u);
  EXPECT_EQ(queue_.state(), TonePlayerState::playing);
  // Back to the foreground: the call waits for the earlier notes and its own.
  play("MF G");
  const std::vector<ToneSegment> tones = device_.tones();
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_EQ(tones[3].divisor, 12052 >> 4);
  EXPECT_EQ(tones[3].startTick, 1u + 3 * 291);
  EXPECT_EQ(device_.ticks(), tones[3].startTick + 245);
}

TEST_F(TonePlayerTest, MoreThan32NotesInTheBackgroundWaitForRoom) {
  std::string music = "MB T255 L64";
  for (int i = 0; i < 20; ++i) music += "CD";
  play(music);
  // 32 notes wait beside nothing; each later one waits for the tick that takes a note.
  // Each note lasts 8 ticks; the eighth begins on tick 57.
  EXPECT_EQ(device_.ticks(), 1u + 7 * 8);
  queue_.waitTonesDone();
  EXPECT_EQ(device_.tones().size(), 40u);
}

}  // namespace
}  // namespace console
