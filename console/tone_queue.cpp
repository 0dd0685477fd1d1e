#include "console/tone_queue.h"

#include <algorithm>
#include <new>

namespace console {

namespace {

// A sounding part longer than 16 bits runs its low 16 bits first, then one phase of this many
// ticks for each unit of its high part.
constexpr std::uint32_t kTicksPerHighUnit = 65536;
// The foreground wait ends once the phase in progress has this many ticks left or fewer.
constexpr std::uint32_t kForegroundSlackTicks = 10;
// The idle countdown steps once every this many ticks, and starts at kIdleSteps.
constexpr std::uint32_t kTicksPerIdleStep = 32;
constexpr int kIdleSteps = 2;

}  // namespace

ToneQueue::ToneQueue(ToneDevice& device) : device_(device) {
  device_.attach(*this);
}

ToneQueue::~ToneQueue() {
  device_.detach();
}

void ToneQueue::queueTone(std::uint16_t divisor, std::uint32_t soundTicks,
                          std::uint16_t silentTicks, const Where& where) {
  if (!entries_) {
    entries_.reset(new (std::nothrow) ToneEntry[kCapacity]());
    if (!entries_) raiseRunError(kOutOfMemory, where);
  }
  const ToneEntry entry{divisor, soundTicks, silentTicks};
  for (;;) {
    // The test of the state, the restart and the append are one critical section: were they
    // apart, the idle countdown could bring the machinery to rest in between and leave the
    // entry waiting for a tick that no longer runs.
    bool queued = false;
    device_.withTickHeld([&] {
      if (waitingCount_ == kCapacity) return;
      if (state_ != TonePlayerState::playing) prepareForAppend();
      append(entry);
      queued = true;
    });
    if (queued) return;
    // A full queue means playing, which cannot end while entries wait: room will come.
    device_.waitUntil([this] { return waitingCount_ < kCapacity; });
  }
}

void ToneQueue::waitForegroundDone() {
  device_.waitUntil([this] { return foregroundDone(); });
}

void ToneQueue::waitTonesDone() {
  device_.waitUntil([this] { return state_ != TonePlayerState::playing; });
}

void ToneQueue::stopTones() {
  device_.withTickHeld([this] {
    if (state_ != TonePlayerState::atRest) comeToRest();
  });
}

TonePlayerState ToneQueue::state() const {
  TonePlayerState state = TonePlayerState::atRest;
  device_.withTickHeld([&] { state = state_; });
  return state;
}

void ToneQueue::tick() {
  if (state_ == TonePlayerState::atRest) return;
  // The tick that runs the queue dry does not count down as well: that keeps the rest from
  // 33 to 64 ticks after the last sound.
  const bool wasIdle = state_ == TonePlayerState::idle;
  ++ticksSinceStart_;
  if (state_ == TonePlayerState::playing) {
    if (phaseTicks_ > 0) --phaseTicks_;
    if (phaseTicks_ == 0) takeNextStep();
  }
  if (wasIdle && ticksSinceStart_ % kTicksPerIdleStep == 0) countDownIdle();
}

// Starts the machinery when at rest (at once: the tone lengths do not depend on where in the
// time of day's tick it starts), and sets the queue up so that the next tick takes the entry
// about to be appended.
void ToneQueue::prepareForAppend() {
  if (state_ == TonePlayerState::atRest) {
    ticksSinceStart_ = 0;
    speaker_ = kSilenceDivisor;
    state_ = TonePlayerState::idle;
  }
  dropEntries();
  phaseTicks_ = 1;
}

void ToneQueue::append(const ToneEntry& entry) {
  entries_[writePosition_] = entry;
  writePosition_ = (writePosition_ + 1) % kCapacity;
  ++waitingCount_;
  state_ = TonePlayerState::playing;
}

// The phase in progress has ended: start the next one that lasts at least a tick. A phase of
// 0 ticks (no silence after a legato note, a part given as 0) is passed over in the same
// tick; counted down, it would wrap and hold the queue for 65,536 ticks.
void ToneQueue::takeNextStep() {
  for (;;) {
    if (soundHighPart_ > 0) {
      --soundHighPart_;
      phaseTicks_ = kTicksPerHighUnit;
      return;
    }
    if (pendingSilentTicks_ > 0) {
      phaseTicks_ = pendingSilentTicks_;
      pendingSilentTicks_ = 0;
      speaker_ = kSilenceDivisor;
      return;
    }
    if (!takeWaitingEntry()) {
      runDry();
      return;
    }
    if (phaseTicks_ > 0) return;
  }
}

bool ToneQueue::takeWaitingEntry() {
  if (waitingCount_ == 0) return false;
  const ToneEntry& entry = entries_[readPosition_];
  readPosition_ = (readPosition_ + 1) % kCapacity;
  --waitingCount_;
  speaker_ = std::max(entry.divisor, kSilenceDivisor);
  soundHighPart_ = static_cast<std::uint16_t>(entry.soundTicks >> 16);
  pendingSilentTicks_ = entry.silentTicks;
  phaseTicks_ = entry.soundTicks & 0xFFFF;
  return true;
}

void ToneQueue::runDry() {
  state_ = TonePlayerState::idle;
  speaker_ = kSilenceDivisor;
  phaseTicks_ = 0;
  idleCountdown_ = kIdleSteps;
}

void ToneQueue::countDownIdle() {
  if (--idleCountdown_ == 0) comeToRest();
}

// Forgets every waiting entry and what is left of the sounding one.
void ToneQueue::dropEntries() {
  readPosition_ = 0;
  writePosition_ = 0;
  waitingCount_ = 0;
  soundHighPart_ = 0;
  pendingSilentTicks_ = 0;
}

void ToneQueue::comeToRest() {
  state_ = TonePlayerState::atRest;
  speaker_ = 0;
  dropEntries();
  phaseTicks_ = 0;
  idleCountdown_ = 0;
}

bool ToneQueue::foregroundDone() const {
  return waitingCount_ == 0 && soundHighPart_ == 0 && phaseTicks_ <= kForegroundSlackTicks;
}

}  // namespace console
