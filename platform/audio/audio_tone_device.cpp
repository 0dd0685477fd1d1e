#include "platform/audio/audio_tone_device.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/audio/priority_inheriting_mutex.h"
#include "platform/process_signals_blocked.h"
#include "platform/tone_renderer.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The divisors of the ticks run and not yet rendered, by tick number: room for 1.76 s, far more
// than the output may lag behind the ticks (its opening, a buffer, a slowly drifting clock).
class TickHistory {
 public:
  static constexpr std::size_t kTicks = 1024;

  void clear() { first_ = end_ = 0; }
  bool full() const { return end_ - first_ == kTicks; }
  // Appends the divisor of tick end(); the caller makes sure the history is not full.
  void push(std::uint16_t divisor) { slots_[end_++ % kTicks] = divisor; }
  bool holds(std::uint64_t tick) const { return tick >= first_ && tick < end_; }
  // The divisor of `tick`, which is dropped with every tick before it.
  std::uint16_t take(std::uint64_t tick) {
    first_ = tick + 1;
    return slots_[tick % kTicks];
  }

 private:
  std::array<std::uint16_t, kTicks> slots_{};
  std::uint64_t first_ = 0;
  std::uint64_t end_ = 0;
};

// The output's library is loaded this long after the device starts, unless a tone comes first:
// by then the game's first screen is out, and the first tone opens the output as quickly as
// every later one.
constexpr auto kPrepareAfter = std::chrono::milliseconds(250);
// A sound server drops what it holds of a stream's samples when the stream closes: the output
// renders this much silence after the machinery has come to rest before it is closed, so that
// every sample before the rest has been played by then.
const std::uint64_t kTailTicks = console::kNanosPerToneTick.inverse().scaleUp(100'000'000);
// How long the end of the device waits for the last stretch of sound to be played, and for the
// output thread to close the output.
constexpr auto kCloseWait = std::chrono::seconds(2);
// An output fills the buffer it keeps in the server first, as fast as it is let: the drift
// check counts its samples from this long after it started, and compares them with the steady
// clock from this long after that. It may be that many of its buffers ahead or behind by its
// way of asking.
constexpr auto kDriftSettling = std::chrono::milliseconds(250);
constexpr double kDriftBuffersAllowed = 3;

std::thread startWithProcessSignalsBlocked(std::function<void()> body) {
  const ProcessSignalsBlocked blocked;
  return std::thread(std::move(body));
}

}  // namespace

// Everything the threads share, kept alive by each thread that uses it: an output thread left
// hanging in a stopped sound server keeps it until it returns.
using Lock = std::unique_lock<PriorityInheritingMutex>;

class AudioToneDevice::Core final : public ToneOutput::Listener,
                                    private ToneRenderer::TickSource,
                                    public std::enable_shared_from_this<Core> {
 public:
  Core(std::unique_ptr<ToneOutput> output, Limits limits)
      : limits_(limits), hasOutput_(output != nullptr), output_(std::move(output)) {}

  void start();
  void shutDown();

  void attach(console::ToneTicker& ticker);
  void detach();
  void withTickHeld(const std::function<void()>& action);
  void waitUntil(const std::function<bool()>& done);
  bool audible();
  Record record() const;
  void waitForOutputSettled();

  void fill(std::int16_t* samples, std::size_t count) override;

 private:
  // Whether the output renders the stretch of sound going on (or did the last one).
  enum class Hearing { none, pending, heard, unheard };
  enum class OutputState { closed, opening, open, closing };

  // All of these run with mutex_ held.
  Clock::time_point timeOfTick(std::uint64_t tick) const;
  void keepTime(Clock::time_point now);
  void runTick(bool pulled);
  void startsNow(Clock::time_point now);
  void afterAction(Clock::time_point now);
  void startStretch(Clock::time_point now);
  void noteRest(std::uint64_t tick);
  void endStretch();
  void takeOver(Clock::time_point now);
  void giveUpOutput();
  void checkOutput(Clock::time_point now);
  bool drifted(Clock::time_point now);
  static Clock::duration durationOf(std::size_t samples);
  Clock::time_point overdueAt() const;
  bool outputWanted() const;
  bool outputSettled() const;
  void wakeWaiterIfDone(std::uint64_t tick);
  std::uint16_t divisorOfTick(std::uint64_t tick) override;

  void runTickThread();
  void runOutputThread();
  void prepareOutput(Lock& lock);
  void changeOutput(Lock& lock);
  void closeOutput(Lock& lock);

  const Limits limits_;
  const bool hasOutput_;

  // Taken by the output's thread in every call for samples, which may run in real time.
  mutable PriorityInheritingMutex mutex_;
  std::condition_variable_any tickThreadWake_;
  std::condition_variable_any outputThreadWake_;
  std::condition_variable_any waiterWake_;
  std::condition_variable_any hearingKnown_;
  std::condition_variable_any outputChanged_;

  console::ToneTicker* ticker_ = nullptr;
  // The stretch of sound from the machinery leaving its rest until the output has rendered the
  // rest (or, unheard, until the rest).
  bool stretch_ = false;
  Clock::time_point stretchStart_;  // when tick 0 of the stretch was due
  std::uint64_t stretchNumber_ = 0;
  std::uint64_t ticksRun_ = 0;  // of this stretch
  std::optional<std::uint64_t> restTick_;
  Hearing hearing_ = Hearing::none;
  TickHistory history_;
  ToneRenderer renderer_;
  Clock::time_point heardSince_;
  std::uint64_t samplesAsked_ = 0;  // since heardSince_
  // When the drift check began to count, and the samples asked for by then.
  std::optional<std::pair<Clock::time_point, std::uint64_t>> driftBase_;
  std::size_t lastFillSamples_ = 0;
  Clock::time_point lastFillAt_;

  const std::function<bool()>* waiterDone_ = nullptr;
  bool waiterWoken_ = false;
  Clock::time_point waiterDoneAt_;  // when the tick that met the waiter's condition was due

  // The output thread's side. output_ itself is used by that thread only, and by fill() while
  // the output is open.
  std::unique_ptr<ToneOutput> output_;
  OutputState outputState_ = OutputState::closed;
  std::optional<std::uint64_t> openFailedFor_;
  bool stopping_ = false;
  bool outputThreadEnded_ = false;

  Record record_;
  std::thread tickThread_;
  std::thread outputThread_;
};

// --- Start and end. ---

void AudioToneDevice::Core::start() {
  tickThread_ = startWithProcessSignalsBlocked([this] { runTickThread(); });
  outputThread_ =
      startWithProcessSignalsBlocked([self = shared_from_this()] { self->runOutputThread(); });
}

void AudioToneDevice::Core::shutDown() {
  {
    std::unique_lock lock(mutex_);
    hearingKnown_.wait_for(lock, kCloseWait, [this] { return !stretch_; });
    stopping_ = true;
    ticker_ = nullptr;
    if (stretch_) endStretch();
  }
  tickThreadWake_.notify_all();
  outputThreadWake_.notify_all();
  tickThread_.join();
  std::unique_lock lock(mutex_);
  const bool ended =
      outputChanged_.wait_for(lock, kCloseWait, [this] { return outputThreadEnded_; });
  lock.unlock();
  if (ended) {
    outputThread_.join();
  } else {
    outputThread_.detach();
  }
}

// --- The game's side. ---

void AudioToneDevice::Core::attach(console::ToneTicker& ticker) {
  {
    const std::lock_guard lock(mutex_);
    ticker_ = &ticker;
    afterAction(Clock::now());
  }
  tickThreadWake_.notify_one();
}

// A stretch whose machinery rests has only silence left to render, which needs no ticker: it
// goes on until its last sound has been played.
void AudioToneDevice::Core::detach() {
  const std::lock_guard lock(mutex_);
  const bool onlySilenceLeft = ticker_ != nullptr && ticker_->resting() && restTick_.has_value();
  ticker_ = nullptr;
  if (stretch_ && !(hearing_ == Hearing::heard && onlySilenceLeft)) endStretch();
}

void AudioToneDevice::Core::withTickHeld(const std::function<void()>& action) {
  {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // The ticks due before the action run before it, so that an entry queued now starts now.
    keepTime(now);
    const bool wasPlaying = ticker_ != nullptr && ticker_->playing();
    action();
    if (!wasPlaying && ticker_ != nullptr && ticker_->playing()) startsNow(now);
    afterAction(now);
  }
  tickThreadWake_.notify_one();
}

void AudioToneDevice::Core::waitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  keepTime(Clock::now());
  if (done()) return;
  waiterDone_ = &done;
  waiterWoken_ = false;
  tickThreadWake_.notify_one();
  waiterWake_.wait(lock, [this] { return waiterWoken_; });
  // A tick the output asked for before its time may have met the condition: the wait still
  // ends when that tick was due.
  const Clock::time_point dueAt = waiterDoneAt_;
  lock.unlock();
  std::this_thread::sleep_until(dueAt);
}

bool AudioToneDevice::Core::audible() {
  std::unique_lock lock(mutex_);
  hearingKnown_.wait(lock, [this] { return !(stretch_ && hearing_ == Hearing::pending); });
  return hearing_ == Hearing::heard;
}

AudioToneDevice::Record AudioToneDevice::Core::record() const {
  const std::lock_guard lock(mutex_);
  Record record = record_;
  record.outputOpen = outputState_ == OutputState::open;
  return record;
}

void AudioToneDevice::Core::waitForOutputSettled() {
  std::unique_lock lock(mutex_);
  outputChanged_.wait(lock, [this] { return outputSettled(); });
}

// --- The ticks. ---

Clock::time_point AudioToneDevice::Core::timeOfTick(std::uint64_t tick) const {
  return stretchStart_ + std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(
                             console::kNanosPerToneTick.scaleDown(tick)));
}

// Runs every tick whose time has come. While the output renders the ticks, a full history
// holds them back: the output's clock then sets the pace.
void AudioToneDevice::Core::keepTime(Clock::time_point now) {
  if (!stretch_ || ticker_ == nullptr) return;
  if (ticker_->resting() && hearing_ != Hearing::heard) return;
  while (stretch_ && timeOfTick(ticksRun_) <= now) {
    if (hearing_ == Hearing::heard && history_.full()) return;
    runTick(false);
  }
}

void AudioToneDevice::Core::runTick(bool pulled) {
  const std::uint64_t tick = ticksRun_++;
  ticker_->tick();
  if (hearing_ == Hearing::pending && history_.full()) giveUpOutput();
  if (hearing_ == Hearing::pending || hearing_ == Hearing::heard) {
    history_.push(ticker_->speakerDivisor());
  }
  ++record_.ticksRun;
  if (pulled) ++record_.ticksPulled;
  wakeWaiterIfDone(tick);
  if (ticker_->resting()) noteRest(tick);
}

void AudioToneDevice::Core::wakeWaiterIfDone(std::uint64_t tick) {
  if (waiterDone_ == nullptr || !(*waiterDone_)()) return;
  waiterDone_ = nullptr;
  waiterWoken_ = true;
  waiterDoneAt_ = timeOfTick(tick);
  waiterWake_.notify_all();
}

// An entry queued while nothing played starts on the next tick, which is due now. Ticks the
// output asked for before their time (it keeps a few buffers in hand) may have run ahead of the
// steady clock: the clock is set so that the next of them is due now, and the entry's time
// counts from now.
void AudioToneDevice::Core::startsNow(Clock::time_point now) {
  if (!stretch_ || timeOfTick(ticksRun_) <= now) return;
  stretchStart_ -= timeOfTick(ticksRun_) - now;
}

void AudioToneDevice::Core::afterAction(Clock::time_point now) {
  if (ticker_ == nullptr) return;
  if (!ticker_->resting()) {
    if (!stretch_) {
      startStretch(now);
    } else {
      restTick_.reset();
    }
    return;
  }
  if (stretch_) noteRest(ticksRun_);
}

// Tick 0 is due at once: the first tone starts now, and the output, which opens meanwhile,
// renders it from its first sample.
void AudioToneDevice::Core::startStretch(Clock::time_point now) {
  stretch_ = true;
  stretchStart_ = now;
  ++stretchNumber_;
  ++record_.stretches;
  ticksRun_ = 0;
  restTick_.reset();
  history_.clear();
  hearing_ = hasOutput_ ? Hearing::pending : Hearing::unheard;
  outputThreadWake_.notify_one();
}

// From `tick` on the speaker is off. Unheard, the stretch ends here; heard, once the output has
// rendered up to it.
void AudioToneDevice::Core::noteRest(std::uint64_t tick) {
  if (!restTick_) restTick_ = tick;
  if (hearing_ != Hearing::heard) endStretch();
}

void AudioToneDevice::Core::endStretch() {
  stretch_ = false;
  restTick_.reset();
  history_.clear();
  if (hearing_ == Hearing::pending) hearing_ = Hearing::unheard;
  hearingKnown_.notify_all();
  outputThreadWake_.notify_one();
}

// --- The output's side. ---

Clock::duration AudioToneDevice::Core::durationOf(std::size_t samples) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(samples) / ToneRenderer::kSampleRate));
}

// An output that has not asked for samples for two of its buffers' time is late: the ticks
// then keep the steady clock without it.
Clock::time_point AudioToneDevice::Core::overdueAt() const {
  return lastFillAt_ + 2 * durationOf(lastFillSamples_);
}

void AudioToneDevice::Core::fill(std::int16_t* samples, std::size_t count) {
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // Asked for samples while the opening has not yet returned: the output is open already.
  const bool open = outputState_ == OutputState::opening || outputState_ == OutputState::open;
  if (stretch_ && hearing_ == Hearing::pending && open) takeOver(now);
  if (stretch_ && hearing_ == Hearing::heard && (output_->lost() || drifted(now))) giveUpOutput();
  if (!stretch_ || hearing_ != Hearing::heard) {
    std::fill(samples, samples + count, std::int16_t{0});
    return;
  }
  lastFillAt_ = now;
  lastFillSamples_ = count;
  samplesAsked_ += count;
  // The ticks until the next call run now, so that no other thread need wake for them: a
  // wait they end still ends when its tick is due.
  keepTime(now + durationOf(count));
  renderer_.render(samples, count, *this);
  if (restTick_ && renderer_.ticksStarted() > *restTick_ + kTailTicks) endStretch();
}

// The output's first call for this stretch: it renders the stretch from tick 0, which is
// due already (the output took that long to open), after a short silence.
void AudioToneDevice::Core::takeOver(Clock::time_point now) {
  keepTime(now);
  renderer_.restart(output_->leadInSamples());
  hearing_ = Hearing::heard;
  ++record_.heardStretches;
  heardSince_ = now;
  samplesAsked_ = 0;
  driftBase_.reset();
  lastFillAt_ = now;
  hearingKnown_.notify_all();
}

// The output is ahead of the steady clock (or has reached the rest): the tick runs now.
std::uint16_t AudioToneDevice::Core::divisorOfTick(std::uint64_t tick) {
  while (stretch_ && ticker_ != nullptr && tick >= ticksRun_) runTick(true);
  if (!stretch_ || !history_.holds(tick)) return 0;
  return history_.take(tick);
}

// The stretch goes on unheard: its ticks keep their time on the steady clock alone.
void AudioToneDevice::Core::giveUpOutput() {
  hearing_ = Hearing::unheard;
  history_.clear();
  hearingKnown_.notify_all();
  outputThreadWake_.notify_one();
  if (ticker_ == nullptr || ticker_->resting()) endStretch();
}

void AudioToneDevice::Core::checkOutput(Clock::time_point now) {
  if (hearing_ == Hearing::pending && now >= stretchStart_ + limits_.patience) giveUpOutput();
  if (hearing_ == Hearing::heard && now >= lastFillAt_ + limits_.stall) giveUpOutput();
}

// Whether the samples asked for stray from what the steady clock says by more than the drift
// limit, beyond what the output's way of asking explains.
bool AudioToneDevice::Core::drifted(Clock::time_point now) {
  if (limits_.driftPercent <= 0 || now - heardSince_ < kDriftSettling) return false;
  if (!driftBase_) driftBase_ = {now, samplesAsked_};
  const auto [baseAt, baseSamples] = *driftBase_;
  if (now - baseAt < kDriftSettling) return false;
  const double expected =
      std::chrono::duration<double>(now - baseAt).count() * ToneRenderer::kSampleRate;
  const double allowed = expected * limits_.driftPercent / 100 +
                         kDriftBuffersAllowed * static_cast<double>(lastFillSamples_);
  return std::abs(static_cast<double>(samplesAsked_ - baseSamples) - expected) > allowed;
}

bool AudioToneDevice::Core::outputWanted() const {
  return stretch_ && (hearing_ == Hearing::pending || hearing_ == Hearing::heard);
}

// A stretch whose rest is still being rendered is about to end: not settled yet.
bool AudioToneDevice::Core::outputSettled() const {
  if (outputState_ == OutputState::opening || outputState_ == OutputState::closing) return false;
  if (stretch_ && restTick_) return false;
  if (!outputWanted()) return outputState_ == OutputState::closed;
  return outputState_ == OutputState::open || openFailedFor_ == stretchNumber_;
}

// --- The threads. ---

// Runs the ticks on the steady clock, and watches the output: its first samples within the
// patience, then samples without a stall.
void AudioToneDevice::Core::runTickThread() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!stretch_) {
      tickThreadWake_.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    checkOutput(now);
    if (!stretch_) continue;
    std::optional<Clock::time_point> wakeAt;
    const auto sooner = [&](Clock::time_point at) { wakeAt = wakeAt ? std::min(*wakeAt, at) : at; };
    if (hearing_ == Hearing::pending) sooner(stretchStart_ + limits_.patience);
    // While the output asks on time, its calls run the ticks; this thread runs only those a
    // waiter needs before the output's next call (one that asks two buffers at a time leaves
    // a buffer's time between its calls without ticks).
    const bool outputOnTime = hearing_ == Hearing::heard && now < overdueAt();
    if (hearing_ == Hearing::heard) {
      sooner(outputOnTime ? overdueAt() : lastFillAt_ + limits_.stall);
    }
    const bool ticking = ticker_ != nullptr && !ticker_->resting() &&
                         (!outputOnTime || waiterDone_ != nullptr) &&
                         !(hearing_ == Hearing::heard && history_.full());
    if (ticking) {
      const Clock::time_point due = timeOfTick(ticksRun_);
      if (due <= now) {
        runTick(false);
        continue;
      }
      sooner(due);
    }
    if (wakeAt) {
      tickThreadWake_.wait_until(lock, *wakeAt);
    } else {
      tickThreadWake_.wait(lock);
    }
  }
}

// Opens the output when a stretch of sound wants it and closes it when none does. Sleeps
// otherwise.
void AudioToneDevice::Core::runOutputThread() {
  std::unique_lock lock(mutex_);
  prepareOutput(lock);
  while (!stopping_) {
    const bool toOpen =
        outputWanted() && outputState_ == OutputState::closed && openFailedFor_ != stretchNumber_;
    const bool toClose = !outputWanted() && outputState_ == OutputState::open;
    if (!toOpen && !toClose) {
      outputChanged_.notify_all();
      outputThreadWake_.wait(lock);
      continue;
    }
    changeOutput(lock);
  }
  if (outputState_ == OutputState::open) closeOutput(lock);
  lock.unlock();
  // The output's library cleans up on the thread that used it.
  output_.reset();
  lock.lock();
  outputThreadEnded_ = true;
  outputChanged_.notify_all();
}

void AudioToneDevice::Core::prepareOutput(Lock& lock) {
  if (output_ == nullptr) return;
  const bool called = outputThreadWake_.wait_for(lock, kPrepareAfter,
                                                 [this] { return stopping_ || outputWanted(); });
  if (called) return;
  lock.unlock();
  output_->prepare();
  lock.lock();
}

// Until it is closed the output is asked for silence only: no stretch uses it.
void AudioToneDevice::Core::closeOutput(Lock& lock) {
  outputState_ = OutputState::closing;
  lock.unlock();
  output_->close();
  lock.lock();
  outputState_ = OutputState::closed;
  ++record_.closes;
}

void AudioToneDevice::Core::changeOutput(Lock& lock) {
  if (outputState_ == OutputState::open) {
    closeOutput(lock);
  } else {
    const std::uint64_t number = stretchNumber_;
    outputState_ = OutputState::opening;
    lock.unlock();
    const bool opened = output_->open(*this);
    lock.lock();
    if (opened) {
      outputState_ = OutputState::open;
      ++record_.opens;
    } else {
      outputState_ = OutputState::closed;
      ++record_.failedOpens;
      openFailedFor_ = number;
      if (stretch_ && stretchNumber_ == number && hearing_ == Hearing::pending) giveUpOutput();
    }
  }
  outputChanged_.notify_all();
}

// --- The device. ---

AudioToneDevice::AudioToneDevice(std::unique_ptr<ToneOutput> output, Limits limits)
    : core_(std::make_shared<Core>(std::move(output), limits)) {
  core_->start();
}

AudioToneDevice::~AudioToneDevice() {
  core_->shutDown();
}

void AudioToneDevice::attach(console::ToneTicker& ticker) {
  core_->attach(ticker);
}

void AudioToneDevice::detach() {
  core_->detach();
}

void AudioToneDevice::withTickHeld(const std::function<void()>& action) {
  core_->withTickHeld(action);
}

void AudioToneDevice::waitUntil(const std::function<bool()>& done) {
  core_->waitUntil(done);
}

bool AudioToneDevice::audible() const {
  return core_->audible();
}

AudioToneDevice::Record AudioToneDevice::record() const {
  return core_->record();
}

void AudioToneDevice::waitForOutputSettled() const {
  core_->waitForOutputSettled();
}

}  // namespace platform
