#include "platform/audio/audio_tone_device.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "console/tone_catch_up.h"
#include "platform/local_clock.h"
#include "platform/process_signals_blocked.h"
#include "platform/tone_renderer.h"

namespace platform {

namespace {

using console::Micros;
using Lock = std::unique_lock<std::mutex>;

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
constexpr Micros kDriftSettling{250'000};
constexpr double kDriftBuffersAllowed = 3;

// LocalClock reads the monotonic clock, which is the steady clock's.
std::chrono::steady_clock::time_point steadyTimeOf(Micros time) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(time));
}

std::thread startWithProcessSignalsBlocked(std::function<void()> body) {
  const ProcessSignalsBlocked blocked;
  return std::thread(std::move(body));
}

}  // namespace

// Everything the game's thread, the output thread and the output's own thread share, kept alive
// by the output thread too: left hanging in a stopped sound server, it keeps it until it
// returns.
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
  bool waitUntil(const std::function<bool()>& done, Micros deadline);
  bool audible();
  Record record() const;
  void waitForOutputSettled();

  void fill(std::int16_t* samples, std::size_t count) override;

 private:
  // Whether the output renders the stretch of sound going on (or did the last one).
  enum class Hearing { none, pending, heard, unheard };
  enum class OutputState { closed, opening, open, closing };

  // All of these run with mutex_ held.
  void catchUp(Micros now);
  void afterTicks();
  void afterAction(Micros now);
  void startStretch(Micros now);
  void endStretch();
  void takeOver(Micros now);
  void giveUpOutput();
  void keepDeadlines(Micros now);
  std::optional<Micros> nextDeadline() const;
  bool drifted(Micros now);
  bool outputWanted() const;
  bool outputSettled() const;
  std::uint16_t divisorOfTick(std::uint64_t tick) override;

  void runOutputThread();
  void prepareOutput(Lock& lock);
  void changeOutput(Lock& lock);
  void closeOutput(Lock& lock);

  const Limits limits_;
  const bool hasOutput_;
  LocalClock clock_;

  // Taken by the output's own thread in every call for samples, which may run in real time:
  // every other holder keeps it for a few microseconds only.
  mutable std::mutex mutex_;
  // The game's thread sleeps on it while it waits for the output's side: for an output that
  // is opening to take over a stretch (audible()), for the output to settle, for the last
  // stretch to be played and the output thread to end.
  std::condition_variable gameWake_;
  // The output thread sleeps on it until an output is to be opened or closed, the device
  // ends, or the next of its deadlines (the patience, a stall).
  std::condition_variable outputWake_;

  console::ToneCatchUp ticks_;
  // The stretch of sound from the machinery leaving its rest until the output has rendered the
  // rest and its tail (or, unheard, until the rest).
  bool stretch_ = false;
  Micros stretchStart_{0};
  std::uint64_t stretchNumber_ = 0;
  std::uint64_t ticksBefore_ = 0;  // run in the stretches before this one
  Hearing hearing_ = Hearing::none;
  ToneRenderer renderer_;
  Micros heardSince_{0};
  std::uint64_t samplesAsked_ = 0;  // since heardSince_
  // When the drift check began to count, and the samples asked for by then.
  std::optional<std::pair<Micros, std::uint64_t>> driftBase_;
  std::size_t lastFillSamples_ = 0;
  Micros lastFillAt_{0};

  // The output thread's side. output_ itself is used by that thread only, and by fill() while
  // the output is open.
  std::unique_ptr<ToneOutput> output_;
  OutputState outputState_ = OutputState::closed;
  std::optional<std::uint64_t> openFailedFor_;
  bool stopping_ = false;
  bool outputThreadEnded_ = false;

  Record record_;
  std::thread outputThread_;
};

// --- Start and end. ---

void AudioToneDevice::Core::start() {
  outputThread_ =
      startWithProcessSignalsBlocked([self = shared_from_this()] { self->runOutputThread(); });
}

void AudioToneDevice::Core::shutDown() {
  {
    Lock lock(mutex_);
    gameWake_.wait_for(lock, kCloseWait, [this] { return !stretch_; });
    stopping_ = true;
    ticks_.setTicker(nullptr);
    if (stretch_) endStretch();
  }
  outputWake_.notify_all();
  Lock lock(mutex_);
  const bool ended = gameWake_.wait_for(lock, kCloseWait, [this] { return outputThreadEnded_; });
  lock.unlock();
  if (ended) {
    outputThread_.join();
  } else {
    outputThread_.detach();
  }
}

// --- The game's side. ---

void AudioToneDevice::Core::attach(console::ToneTicker& ticker) {
  const Lock lock(mutex_);
  ticks_.setTicker(&ticker);
  afterAction(clock_.now());
}

// A stretch whose machinery rests has only silence left to render, which needs no ticker: it
// goes on until its last sound has been played.
void AudioToneDevice::Core::detach() {
  const Lock lock(mutex_);
  const console::ToneTicker* ticker = ticks_.ticker();
  const bool onlySilenceLeft = ticker != nullptr && ticker->resting() && ticks_.restTick();
  ticks_.setTicker(nullptr);
  if (stretch_ && !(hearing_ == Hearing::heard && onlySilenceLeft)) endStretch();
}

void AudioToneDevice::Core::withTickHeld(const std::function<void()>& action) {
  const Lock lock(mutex_);
  const Micros now = clock_.now();
  // The ticks due before the action run before it, so that an entry queued now starts now.
  catchUp(now);
  const console::ToneTicker* ticker = ticks_.ticker();
  const bool wasPlaying = ticker != nullptr && ticker->playing();
  action();
  if (stretch_ && !wasPlaying && ticker != nullptr && ticker->playing()) {
    ticks_.makeNextTickDueAt(now);
  }
  afterAction(now);
}

// Runs the ticks ahead to the one that meets the condition and sleeps until it is due; nothing
// else can make it hold sooner, since the game's thread alone queues. The output may run some
// of those ticks before the waiter does (it renders ahead of the clock): they are tested too.
bool AudioToneDevice::Core::waitUntil(const std::function<bool()>& done, Micros deadline) {
  Lock lock(mutex_);
  catchUp(clock_.now());
  if (done()) return true;
  const console::ToneCatchUp::Watch watch(ticks_, done);
  for (;;) {
    const console::ToneCatchUp::WaitStep step = ticks_.stepWait(clock_.now(), deadline);
    afterTicks();
    if (step.ended) return step.held;
    lock.unlock();
    std::this_thread::sleep_until(steadyTimeOf(step.wakeAt));
    lock.lock();
    catchUp(clock_.now());
  }
}

bool AudioToneDevice::Core::audible() {
  Lock lock(mutex_);
  keepDeadlines(clock_.now());
  while (stretch_ && hearing_ == Hearing::pending) {
    gameWake_.wait_until(lock, steadyTimeOf(stretchStart_ + limits_.patience));
    keepDeadlines(clock_.now());
  }
  return hearing_ == Hearing::heard;
}

AudioToneDevice::Record AudioToneDevice::Core::record() const {
  const Lock lock(mutex_);
  Record record = record_;
  record.ticksRun = ticksBefore_ + ticks_.ticksRun();
  record.outputOpen = outputState_ == OutputState::open;
  return record;
}

void AudioToneDevice::Core::waitForOutputSettled() {
  Lock lock(mutex_);
  gameWake_.wait(lock, [this] { return outputSettled(); });
}

// --- The ticks. ---

// Runs every tick due by now. An output a whole room of kept ticks behind the clock has lost
// its way: the ticks go on without it.
void AudioToneDevice::Core::catchUp(Micros now) {
  keepDeadlines(now);
  if (!stretch_) return;
  if (!ticks_.catchUp(now)) {
    giveUpOutput();
    if (stretch_) ticks_.catchUp(now);
  }
  afterTicks();
}

// Unheard, a stretch ends at its rest. Heard, it ends once the output has rendered the rest and
// its tail (fill()); while the output opens, once it has taken over and done that, or at the
// patience.
void AudioToneDevice::Core::afterTicks() {
  if (stretch_ && hearing_ == Hearing::unheard && ticks_.restTick()) endStretch();
}

void AudioToneDevice::Core::afterAction(Micros now) {
  ticks_.noteAction();
  const console::ToneTicker* ticker = ticks_.ticker();
  if (ticker == nullptr) return;
  if (!stretch_ && !ticker->resting()) startStretch(now);
  afterTicks();
}

// Tick 0 is due at once: the first tone starts now, and the output, which opens meanwhile,
// renders it from its first sample.
void AudioToneDevice::Core::startStretch(Micros now) {
  stretch_ = true;
  stretchStart_ = now;
  ++stretchNumber_;
  ++record_.stretches;
  ticksBefore_ += ticks_.ticksRun();
  ticks_.restart(now);
  hearing_ = hasOutput_ ? Hearing::pending : Hearing::unheard;
  ticks_.keepDivisors(hasOutput_);
  outputWake_.notify_one();
}

void AudioToneDevice::Core::endStretch() {
  stretch_ = false;
  ticks_.keepDivisors(false);
  if (hearing_ == Hearing::pending) hearing_ = Hearing::unheard;
  gameWake_.notify_all();
  outputWake_.notify_one();
}

// --- The output's side. ---

void AudioToneDevice::Core::fill(std::int16_t* samples, std::size_t count) {
  const Lock lock(mutex_);
  const Micros now = clock_.now();
  // Asked for samples while the opening has not yet returned: the output is open already.
  const bool open = outputState_ == OutputState::opening || outputState_ == OutputState::open;
  if (stretch_ && hearing_ == Hearing::pending && open) {
    if (now < stretchStart_ + limits_.patience) {
      takeOver(now);
    } else {
      giveUpOutput();
    }
  }
  if (stretch_ && hearing_ == Hearing::heard && (output_->lost() || drifted(now))) giveUpOutput();
  if (!stretch_ || hearing_ != Hearing::heard) {
    std::fill(samples, samples + count, std::int16_t{0});
    return;
  }
  lastFillAt_ = now;
  lastFillSamples_ = count;
  samplesAsked_ += count;
  renderer_.render(samples, count, *this);
  const std::optional<std::uint64_t> rest = ticks_.restTick();
  if (rest && renderer_.ticksStarted() > *rest + kTailTicks) endStretch();
}

// The output's first call for this stretch: it renders the stretch from tick 0, which is
// due already (the output took that long to open), after a short silence.
void AudioToneDevice::Core::takeOver(Micros now) {
  renderer_.restart(output_->leadInSamples());
  hearing_ = Hearing::heard;
  ++record_.heardStretches;
  heardSince_ = now;
  samplesAsked_ = 0;
  driftBase_.reset();
  lastFillAt_ = now;
  gameWake_.notify_all();
}

// The ticks the game's calls ran come from those kept; the output runs those it reaches first.
std::uint16_t AudioToneDevice::Core::divisorOfTick(std::uint64_t tick) {
  return stretch_ ? ticks_.takeDivisor(tick) : 0;
}

// The stretch goes on unheard: its ticks keep their time on the steady clock alone.
void AudioToneDevice::Core::giveUpOutput() {
  hearing_ = Hearing::unheard;
  ticks_.keepDivisors(false);
  gameWake_.notify_all();
  outputWake_.notify_one();
  if (ticks_.ticker() == nullptr || ticks_.restTick()) endStretch();
}

// An output must take over a stretch within the patience, and then ask for samples without a
// stall. Whoever holds the lock checks: the game's calls, the output's, and the output thread
// at these deadlines when nobody else asks.
void AudioToneDevice::Core::keepDeadlines(Micros now) {
  if (!stretch_) return;
  if (hearing_ == Hearing::pending && now >= stretchStart_ + limits_.patience) giveUpOutput();
  if (hearing_ == Hearing::heard && now >= lastFillAt_ + limits_.stall) giveUpOutput();
}

std::optional<Micros> AudioToneDevice::Core::nextDeadline() const {
  if (!stretch_) return std::nullopt;
  if (hearing_ == Hearing::pending) return stretchStart_ + limits_.patience;
  if (hearing_ == Hearing::heard) return lastFillAt_ + limits_.stall;
  return std::nullopt;
}

// Whether the samples asked for stray from what the steady clock says by more than the drift
// limit, beyond what the output's way of asking explains.
bool AudioToneDevice::Core::drifted(Micros now) {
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
  if (stretch_ && ticks_.restTick()) return false;
  if (!outputWanted()) return outputState_ == OutputState::closed;
  return outputState_ == OutputState::open || openFailedFor_ == stretchNumber_;
}

// --- The output thread. ---

// Opens the output when a stretch of sound wants it and closes it when none does; keeps the
// deadlines of the output while it opens and plays. Sleeps otherwise.
void AudioToneDevice::Core::runOutputThread() {
  Lock lock(mutex_);
  prepareOutput(lock);
  while (!stopping_) {
    keepDeadlines(clock_.now());
    const bool toOpen =
        outputWanted() && outputState_ == OutputState::closed && openFailedFor_ != stretchNumber_;
    const bool toClose = !outputWanted() && outputState_ == OutputState::open;
    if (toOpen || toClose) {
      changeOutput(lock);
      continue;
    }
    gameWake_.notify_all();
    if (const std::optional<Micros> deadline = nextDeadline()) {
      outputWake_.wait_until(lock, steadyTimeOf(*deadline));
    } else {
      outputWake_.wait(lock);
    }
  }
  if (outputState_ == OutputState::open) closeOutput(lock);
  lock.unlock();
  // The output's library cleans up on the thread that used it.
  output_.reset();
  lock.lock();
  outputThreadEnded_ = true;
  gameWake_.notify_all();
}

void AudioToneDevice::Core::prepareOutput(Lock& lock) {
  if (output_ == nullptr) return;
  const bool called =
      outputWake_.wait_for(lock, kPrepareAfter, [this] { return stopping_ || outputWanted(); });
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
  gameWake_.notify_all();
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

bool AudioToneDevice::waitUntil(const std::function<bool()>& done, console::Micros deadline) {
  return core_->waitUntil(done, deadline);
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
