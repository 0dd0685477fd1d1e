#include "platform/web/web_audio_tone_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/web/page.h"

namespace platform {

namespace {

using console::Micros;
using namespace std::chrono_literals;

// While tones sound, the ticks due are run this often...
constexpr Micros kCatchUpInterval = 10ms;
// ...and a run's samples are heard this long after their ticks: room for the page to wake up
// late, or to be kept busy, before its samples would be due.
constexpr std::int64_t kLeadFrames = ToneRenderer::kSampleRate * 100 / 1000;
// The audio output takes samples this close to its clock still in time.
constexpr std::int64_t kMarginFrames = ToneRenderer::kSampleRate * 3 / 1000;
// The most samples rendered in one piece (one second), however long the page slept.
constexpr std::uint64_t kMostSamplesAtOnce = ToneRenderer::kSampleRate;

constexpr console::ExactRatio kSamplesPerMicro{ToneRenderer::kSampleRate, 1'000'000};

std::uint64_t samplesIn(Micros duration) {
  return kSamplesPerMicro.scaleDown(
      static_cast<std::uint64_t>(std::max<Micros::rep>(0, duration.count())));
}

}  // namespace

WebAudioToneDevice::WebAudioToneDevice(console::MachineClock& clock, PageWaits& waits)
    : clock_(clock), waits_(waits) {
  page::setAudioSampleRate(static_cast<int>(ToneRenderer::kSampleRate));
}

void WebAudioToneDevice::attach(console::ToneTicker& ticker) {
  ticks_.setTicker(&ticker);
  if (!ticker.resting()) startRun(clock_.now());
}

void WebAudioToneDevice::detach() {
  catchUp(clock_.now());
  ticks_.setTicker(nullptr);
  running_ = false;
}

void WebAudioToneDevice::withTickHeld(const std::function<void()>& action) {
  const Micros now = clock_.now();
  catchUp(now);
  action();
  ticks_.noteAction();
  if (!running_ && ticks_.ticker() != nullptr && !ticks_.ticker()->resting()) startRun(now);
}

// The ticks run ahead to the one that meets the condition, and the page sleeps until it is
// due, rendering the samples meanwhile.
bool WebAudioToneDevice::waitUntil(const std::function<bool()>& done, Micros deadline) {
  catchUp(clock_.now());
  if (done()) return true;
  const console::ToneCatchUp::Watch watch(ticks_, done);
  for (;;) {
    const console::ToneCatchUp::WaitStep step = ticks_.stepWait(clock_.now(), deadline);
    if (step.ended) return step.held;
    waits_.sleepUntil(step.wakeAt);
    catchUp(clock_.now());
  }
}

bool WebAudioToneDevice::audible() const {
  return page::hasAudio();
}

Micros WebAudioToneDevice::nextChoreAt() {
  return running_ ? lastCatchUp_ + kCatchUpInterval : Micros::max();
}

void WebAudioToneDevice::doChores(Micros now) {
  catchUp(now);
}

// The ticks that fell while at rest changed nothing and are not made up: the run starts now.
void WebAudioToneDevice::startRun(Micros now) {
  running_ = true;
  runStart_ = now;
  lastCatchUp_ = now;
  ticks_.restart(now);
  ticks_.keepDivisors(true);
  renderer_.restart(0);
  frameOffset_.reset();
}

// Renders the samples due by now, which runs the ticks they start; the run ends once the
// samples have reached the rest.
void WebAudioToneDevice::catchUp(Micros now) {
  if (!running_) return;
  lastCatchUp_ = now;
  const std::uint64_t due = samplesIn(now - runStart_);
  while (running_ && renderer_.samplesDone() < due) {
    const std::uint64_t first = renderer_.samplesDone();
    samples_.resize(std::min(due - first, kMostSamplesAtOnce));
    renderer_.render(samples_.data(), samples_.size(), *this);
    play(samples_, first);
    const std::optional<std::uint64_t> rest = ticks_.restTick();
    running_ = !(rest && renderer_.ticksStarted() > *rest);
  }
  if (running_) {
    ticks_.catchUp(now);
  } else {
    ticks_.keepDivisors(false);
  }
}

// Until the page may sound, the samples are dropped: the ticks keep their time all the same.
// A run is placed on the audio clock a lead after its first samples are heard, and keeps its
// place to its end, so its lengths are exact to the sample; samples the page was too late to
// hand over in time are left out, and the rest stays in place.
void WebAudioToneDevice::play(const std::vector<std::int16_t>& samples, std::uint64_t firstSample) {
  const std::optional<double> now = page::audioFrame();
  if (!now) return;
  const auto first = static_cast<std::int64_t>(firstSample);
  const auto earliest = static_cast<std::int64_t>(std::ceil(*now)) + kMarginFrames;
  if (!frameOffset_) {
    // Never over the samples of the run before.
    const std::int64_t start = std::max(earliest - kMarginFrames + kLeadFrames, scheduledEnd_);
    frameOffset_ = start - first;
  }
  const std::int64_t frame = first + *frameOffset_;
  const std::int64_t late =
      std::clamp<std::int64_t>(earliest - frame, 0, static_cast<std::int64_t>(samples.size()));
  const std::int16_t* begin = samples.data() + late;
  const std::size_t count = samples.size() - static_cast<std::size_t>(late);
  if (std::all_of(begin, begin + count, [](std::int16_t s) { return s == 0; })) return;
  page::playSamples(begin, count, static_cast<double>(frame + late));
  scheduledEnd_ = frame + static_cast<std::int64_t>(samples.size());
}

std::uint16_t WebAudioToneDevice::divisorOfTick(std::uint64_t tick) {
  return ticks_.takeDivisor(tick);
}

}  // namespace platform
