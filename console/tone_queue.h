// The tone queue: a first-in first-out store of tones and the tick that sounds them, one tick
// every 2048 periods of the 1,193,182 Hz timer clock (1.7164 ms).
#pragma once

#include <cstdint>
#include <memory>

#include "console/run_error.h"
#include "console/tone_device.h"

namespace console {

// One queued sound: `divisor` for `soundTicks` ticks, then silence for `silentTicks` ticks.
struct ToneEntry {
  std::uint16_t divisor = 0;
  std::uint32_t soundTicks = 0;
  std::uint16_t silentTicks = 0;
};

enum class TonePlayerState {
  atRest,   // tick stopped, speaker off
  idle,     // tick running, nothing to sound, counting down to rest
  playing,  // an entry is sounding or waiting
};

class ToneQueue : public ToneTicker {
 public:
  // Entries that can wait beside the one being sounded.
  static constexpr int kCapacity = 32;

  // Attaches itself to `device`, which must outlive the queue. Starts at rest.
  explicit ToneQueue(ToneDevice& device);
  ~ToneQueue() override;
  ToneQueue(const ToneQueue&) = delete;
  ToneQueue& operator=(const ToneQueue&) = delete;

  // Appends one entry and starts the machinery if it is not playing; the entry sounds from the
  // next tick on when nothing else is before it. Sleeps while 32 entries wait. Run error 7 at
  // `where` when the queue's storage cannot be had.
  void queueTone(std::uint16_t divisor, std::uint32_t soundTicks, std::uint16_t silentTicks,
                 const Where& where);
  // Sleeps until nothing waits, the sounding part has no whole 65,536 ticks left and the phase
  // in progress has 10 ticks or fewer left. Returns at once when that holds already (at rest,
  // idle).
  void waitForegroundDone();
  // Sleeps until the state is no longer playing: the last entry's silent part has ended.
  void waitTonesDone();
  // Speaker off, tick stopped, whatever waits dropped; state at rest. Nothing when at rest.
  void stopTones();
  TonePlayerState state() const;

  // --- Driven by the device, with the tick lock held. ---
  void tick() override;
  std::uint16_t speakerDivisor() const override { return speaker_; }
  bool resting() const override { return state_ == TonePlayerState::atRest; }
  bool playing() const override { return state_ == TonePlayerState::playing; }

 private:
  void prepareForAppend();
  void append(const ToneEntry& entry);
  void takeNextStep();
  bool takeWaitingEntry();
  void runDry();
  void countDownIdle();
  void dropEntries();
  void comeToRest();
  bool foregroundDone() const;

  ToneDevice& device_;
  std::unique_ptr<ToneEntry[]> entries_;  // kCapacity slots, obtained on first use
  int readPosition_ = 0;
  int writePosition_ = 0;
  int waitingCount_ = 0;
  // The entry being sounded: whole 65,536-tick blocks of its sounding part still to come, its
  // silent part still to come, and the ticks left in the phase in progress.
  std::uint16_t soundHighPart_ = 0;
  std::uint16_t pendingSilentTicks_ = 0;
  std::uint32_t phaseTicks_ = 0;
  TonePlayerState state_ = TonePlayerState::atRest;
  std::uint16_t speaker_ = 0;          // 0: off
  std::uint32_t ticksSinceStart_ = 0;  // paces the idle countdown: one step per 32 ticks
  int idleCountdown_ = 0;
};

}  // namespace console
