// Figures for the tone path: how far each tone's and each gap's length in samples lies from
// its exact length over 200 consecutive notes, through the sample generator alone and through
// the tone device on the game's audio output into a PulseAudio and a PipeWire server started
// here (as their null sink played them), and the time the tone device adds to the program's
// start and end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "platform/audio/audio_tone_device.h"
#include "platform/audio/open_tone_device.h"
#include "platform/audio/system_tone_output.h"
#include "platform/tone_renderer.h"
#include "support/figures.h"
#include "support/sample_runs.h"
#include "support/sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoteCount = 200;
constexpr int kStartUpRuns = 7;
constexpr std::string_view kLengthGoal = "within 1 sample, no drift";
constexpr std::string_view kStartUpGoal = "< 5 ms";

// One note of the test tune and its lengths in ticks as the tone player must make them.
struct Note {
  std::string text;
  std::uint32_t soundTicks;
  std::uint32_t silentTicks;
};

// 200 notes at tempo 255 (548 ticks a whole note), of five lengths from 8 to 68 ticks, with
// normal articulation, so that every note has a gap after it.
std::vector<Note> testTune() {
  struct Length {
    const char* text;
    std::uint32_t ticks;
  } const lengths[] = {{"64", 8}, {"32", 17}, {"16", 34}, {"16.", 51}, {"8", 68}};
  const char* const letters[] = {"C", "D", "E", "F", "G", "A", "B"};
  std::vector<Note> notes;
  for (int i = 0; i < kNoteCount; ++i) {
    const Length& length = lengths[i % 5];
    const std::uint32_t silent = length.ticks >> 3;
    notes.push_back({std::string(letters[i % 7]) + length.text, length.ticks - silent, silent});
  }
  return notes;
}

std::string musicOf(const std::vector<Note>& notes) {
  std::string music = "T255 O4 MN ";
  for (const Note& note : notes) music += note.text;
  return music;
}

// Plays the tune on `device` in the foreground and lets it finish.
void playTune(console::ToneDevice& device, const std::vector<Note>& notes) {
  console::ToneQueue queue(device);
  console::TonePlayer player(queue);
  player.playTune(musicOf(notes), console::Where::current());
  queue.waitTonesDone();
  queue.stopTones();
}

// The sample generator alone: every wait renders buffers of samples until it ends, each tick
// run as its first sample is reached.
class GeneratorDevice : public console::ToneDevice, private platform::ToneRenderer::TickSource {
 public:
  void attach(console::ToneTicker& ticker) override { ticker_ = &ticker; }
  void detach() override { ticker_ = nullptr; }
  void withTickHeld(const std::function<void()>& action) override { action(); }
  bool waitUntil(const std::function<bool()>& done, console::Micros) override {
    if (done()) return true;
    done_ = &done;
    while (done_ != nullptr) {
      const std::size_t at = samples_.size();
      samples_.resize(at + kBuffer);
      renderer_.render(samples_.data() + at, kBuffer, *this);
    }
    return true;
  }
  bool audible() const override { return true; }
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  static constexpr std::size_t kBuffer = 512;
  std::uint16_t divisorOfTick(std::uint64_t) override {
    if (ticker_ == nullptr) return 0;
    ticker_->tick();
    if (done_ != nullptr && (*done_)()) done_ = nullptr;
    return ticker_->speakerDivisor();
  }
  console::ToneTicker* ticker_ = nullptr;
  platform::ToneRenderer renderer_;
  const std::function<bool()>* done_ = nullptr;
  std::vector<std::int16_t> samples_;
};

struct LengthErrors {
  double toneLow = 0, toneHigh = 0;  // measured minus exact, in samples
  double gapLow = 0, gapHigh = 0;
  double startLow = 0, startHigh = 0;  // each note's start against the first's, exact
};

std::string samplesRange(double low, double high) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.3f to %+.3f samples", low, high);
  return text;
}

std::string spreadText(const std::vector<double>& micros) {
  const bench::Spread spread = bench::spreadOf(micros);
  return "median " + bench::millis(spread.median) + ", max " + bench::millis(spread.max) + " (" +
         std::to_string(spread.count) + " runs)";
}

std::optional<LengthErrors> lengthErrorsOf(const std::vector<std::int16_t>& samples,
                                           const std::vector<Note>& notes, std::string& why) {
  // The sounding runs: [start, end) of every stretch of non-zero samples.
  std::vector<std::pair<std::size_t, std::size_t>> tones;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (tones.empty() || tones.back().second != i) tones.push_back({i, i});
    tones.back().second = i + 1;
  }
  if (tones.size() != notes.size()) {
    why = std::to_string(tones.size()) + " tones in the samples";
    return std::nullopt;
  }
  LengthErrors errors;
  std::uint64_t ticksBefore = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double tone = static_cast<double>(tones[i].second - tones[i].first) -
                        notes[i].soundTicks * support::kSamplesPerTick;
    const double start = static_cast<double>(tones[i].first - tones[0].first) -
                         static_cast<double>(ticksBefore) * support::kSamplesPerTick;
    errors.toneLow = std::min(errors.toneLow, tone);
    errors.toneHigh = std::max(errors.toneHigh, tone);
    errors.startLow = std::min(errors.startLow, start);
    errors.startHigh = std::max(errors.startHigh, start);
    if (i + 1 < notes.size()) {
      const double gap = static_cast<double>(tones[i + 1].first - tones[i].second) -
                         notes[i].silentTicks * support::kSamplesPerTick;
      errors.gapLow = std::min(errors.gapLow, gap);
      errors.gapHigh = std::max(errors.gapHigh, gap);
    }
    ticksBefore += notes[i].soundTicks + notes[i].silentTicks;
  }
  return errors;
}

void printLengthErrors(const std::string& path, const std::vector<std::int16_t>& samples,
                       const std::vector<Note>& notes) {
  std::string why;
  const auto errors = lengthErrorsOf(samples, notes, why);
  const std::string prefix = std::string(path) + ": " + std::to_string(kNoteCount) + " notes, ";
  if (!errors) {
    bench::printNotMeasured(prefix + "tone lengths", why, kLengthGoal);
    return;
  }
  bench::printFigure(prefix + "tone length error", samplesRange(errors->toneLow, errors->toneHigh),
                     kLengthGoal);
  bench::printFigure(prefix + "gap length error", samplesRange(errors->gapLow, errors->gapHigh),
                     kLengthGoal);
  bench::printFigure(prefix + "start of each note against the first",
                     samplesRange(errors->startLow, errors->startHigh), kLengthGoal);
}

// The tune through a sound server started here, as its sink played it; then the end of the
// tone device right after a tone, which closes the output.
void measureThroughServer(support::SoundServerKind kind, const std::vector<Note>& notes) {
  const std::string name = support::nameOf(kind);
  support::SoundServer server(kind);
  if (!server.running()) {
    bench::printNotMeasured(name + ": tone lengths", server.failure(), kLengthGoal);
    return;
  }
  const support::ClientEnvironmentHere environment(server);
  support::SinkRecorder recorder(server);
  if (!recorder.waitUntilReceiving()) {
    bench::printNotMeasured(name + ": tone lengths", "the recorder heard nothing", kLengthGoal);
    return;
  }
  const std::size_t from = recorder.sampleCount();
  {
    platform::AudioToneDevice device(std::make_unique<platform::SystemToneOutput>());
    playTune(device, notes);
  }
  // The last note and a little silence after it.
  recorder.waitForSamples(4800, std::chrono::seconds(10));
  const std::vector<std::int16_t> all = recorder.samples();
  printLengthErrors(name + " null sink",
                    {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()}, notes);

  std::vector<double> ends;
  for (int run = 0; run < kStartUpRuns; ++run) {
    auto device =
        std::make_unique<platform::AudioToneDevice>(std::make_unique<platform::SystemToneOutput>());
    {
      console::ToneQueue queue(*device);
      console::TonePlayer player(queue);
      player.playTune("MB<<<c", console::Where::current());
      queue.waitTonesDone();
      queue.stopTones();
    }
    const auto start = Clock::now();
    device.reset();
    ends.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  bench::printFigure(name + ": end of the program right after a tone (the output closes)",
                     spreadText(ends));
}

// What the start waits for to have a tone device: nothing is loaded or opened until the first
// tone, so this is the making of its output thread. Measured in a fresh child each time.
void measureStartUp() {
  std::vector<double> starts;
  for (int run = 0; run < kStartUpRuns; ++run) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) continue;
    const pid_t child = fork();
    if (child < 0) continue;
    if (child == 0) {
      close(pipeFds[0]);
      const auto start = Clock::now();
      const auto device = platform::openToneDevice();
      const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      _exit(write(pipeFds[1], &micros, sizeof micros) == sizeof micros ? 0 : 1);
    }
    close(pipeFds[1]);
    double micros = 0;
    if (read(pipeFds[0], &micros, sizeof micros) == sizeof micros) starts.push_back(micros);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
  }
  if (starts.empty()) {
    bench::printNotMeasured("Tone device set-up the start waits for", "no run", kStartUpGoal);
    return;
  }
  bench::printFigure("Tone device set-up the start waits for (nothing loaded or opened)",
                     spreadText(starts), kStartUpGoal);
}

}  // namespace

int main() {
  // Before any thread exists: the start-up runs fork.
  measureStartUp();

  const std::vector<Note> notes = testTune();
  GeneratorDevice generator;
  playTune(generator, notes);
  printLengthErrors("sample generator", generator.samples(), notes);
  for (const auto kind :
       {support::SoundServerKind::pulseAudio, support::SoundServerKind::pipeWire}) {
    measureThroughServer(kind, notes);
  }
  return 0;
}
