// playTune over arbitrary music strings, one after another with the settings carried over, on
// a device whose ticks run only when someone waits. Properties:
// - nothing escapes but run error 5, and every wait ends: the device counts its ticks and a
//   wait that outlasts every tone the strings could have queued is a hang;
// - the ticks run stay within what the strings can ask for: no more entries than commands,
//   none longer than a whole note at the slowest tempo with its dots;
// - the speaker only ever sounds the silence divisor or a note of the pitch table;
// - the settings stay in range (octave 0..6, length 1..64, tempo 32..255 with its whole note);
// - a foreground string returns with the foreground wait already over, and afterwards the
//   tones run out and the machinery stops.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/run_error.h"
#include "console/tone_device.h"
#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "fuzz_check.h"

namespace {

using console::RunError;
using console::ToneQueue;
using console::ToneSettings;

// The longest entry: a whole note at tempo 32 (4369 ticks) with any number of dots stays
// below twice that.
constexpr std::uint64_t kLongestEntryTicks = 2 * 139825 / 32;
constexpr std::size_t kLongestString = 256;

bool isPlayableDivisor(std::uint16_t divisor) {
  if (divisor == 0 || divisor == console::kSilenceDivisor) return true;
  for (const std::uint16_t base : console::pitchTable) {
    for (int octave = 0; octave <= 6; ++octave) {
      if (divisor == base >> octave) return true;
    }
  }
  return false;
}

// Runs the ticks itself, on the waiting thread, as fast as they are asked for.
class ManualDevice : public console::ToneDevice {
 public:
  void attach(console::ToneTicker& ticker) override { ticker_ = &ticker; }
  void detach() override { ticker_ = nullptr; }
  void withTickHeld(const std::function<void()>& action) override { action(); }
  bool waitUntil(const std::function<bool()>& done, console::Micros) override {
    while (!done()) {
      FUZZ_CHECK(ticker_ != nullptr, "a wait on a detached device");
      FUZZ_CHECK(ticks_ < tickBudget_, "still waiting after %llu ticks",
                 static_cast<unsigned long long>(ticks_));
      ticker_->tick();
      ++ticks_;
      const std::uint16_t divisor = ticker_->speakerDivisor();
      FUZZ_CHECK(isPlayableDivisor(divisor), "the speaker sounds divisor %u", divisor);
    }
    return true;
  }
  bool audible() const override { return false; }

  std::uint64_t ticks() const { return ticks_; }
  void allowTicks(std::uint64_t ticks) { tickBudget_ += ticks; }

 private:
  console::ToneTicker* ticker_ = nullptr;
  std::uint64_t ticks_ = 0;
  std::uint64_t tickBudget_ = 1000;  // the start and the idle countdown
};

void checkSettings(const ToneSettings& settings) {
  FUZZ_CHECK(settings.octave >= 0 && settings.octave <= 6, "octave %d", settings.octave);
  FUZZ_CHECK(settings.noteLength >= 1 && settings.noteLength <= 64, "note length %d",
             settings.noteLength);
  FUZZ_CHECK(settings.tempo >= 32 && settings.tempo <= 255, "tempo %d", settings.tempo);
  FUZZ_CHECK(settings.wholeNoteTicks == 139825 / settings.tempo, "%d ticks a whole note at %d",
             settings.wholeNoteTicks, settings.tempo);
  FUZZ_CHECK(settings.articulationShift == 1 || settings.articulationShift == 3 ||
                 settings.articulationShift == 16,
             "articulation shift %d", settings.articulationShift);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  ManualDevice device;
  ToneQueue queue(device);
  console::TonePlayer player(queue);
  const console::Where where = console::Where::current();

  while (data.remaining_bytes() > 0) {
    const std::string music = data.ConsumeRandomLengthString(kLongestString);
    // Every character could be a note; none lasts longer than the longest entry.
    device.allowTicks((music.size() + 1) * kLongestEntryTicks);
    try {
      player.playTune(music, where);
      if (!player.settings().playInBackground) {
        const std::uint64_t before = device.ticks();
        queue.waitForegroundDone();
        FUZZ_CHECK(device.ticks() == before, "a foreground string returned %llu ticks early",
                   static_cast<unsigned long long>(device.ticks() - before));
      }
    } catch (const RunError& error) {
      FUZZ_CHECK(error.code == console::kIllegalFunctionCall, "run error %u", error.code);
      FUZZ_CHECK(error.position == console::positionOf(where), "the error names another call");
    }
    checkSettings(player.settings());
  }
  queue.waitTonesDone();
  FUZZ_CHECK(queue.state() != console::TonePlayerState::playing, "still playing");
  queue.stopTones();
  FUZZ_CHECK(queue.state() == console::TonePlayerState::atRest, "not at rest after the stop");
  return 0;
}
