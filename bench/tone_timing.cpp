// Figures for the tone path: how far each tone's and each gap's length in samples lies from
// its exact length over 200 consecutive notes, through the sample generator alone and
// through the SDL device on SDL's disk output (which writes every sample to a file), and the
// time the audio set-up adds to the program's start and end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/tone_player.h"
#include "console/tone_queue.h"
#include "platform/audio/open_tone_device.h"
#include "platform/audio/sdl_tone_device.h"
#include "platform/audio/tone_renderer.h"
#include "support/figures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSamplesPerTick = 2048.0 * 48000.0 / 1193182.0;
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

// The sample generator alone: every wait renders buffers of samples until it ends.
class GeneratorDevice : public console::ToneDevice, private platform::ToneRenderer::TickObserver {
 public:
  void attach(console::ToneTicker& ticker) override { renderer_.setTicker(&ticker); }
  void detach() override { renderer_.setTicker(nullptr); }
  void withTickHeld(const std::function<void()>& action) override { action(); }
  void waitUntil(const std::function<bool()>& done) override {
    if (done()) return;
    done_ = &done;
    while (done_ != nullptr) {
      const std::size_t at = samples_.size();
      samples_.resize(at + kBuffer);
      renderer_.render(samples_.data() + at, kBuffer, *this);
    }
  }
  bool audible() const override { return true; }
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  static constexpr std::size_t kBuffer = 512;
  void afterTick() override {
    if (done_ != nullptr && (*done_)()) done_ = nullptr;
  }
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
                        notes[i].soundTicks * kSamplesPerTick;
    const double start = static_cast<double>(tones[i].first - tones[0].first) -
                         static_cast<double>(ticksBefore) * kSamplesPerTick;
    errors.toneLow = std::min(errors.toneLow, tone);
    errors.toneHigh = std::max(errors.toneHigh, tone);
    errors.startLow = std::min(errors.startLow, start);
    errors.startHigh = std::max(errors.startHigh, start);
    if (i + 1 < notes.size()) {
      const double gap = static_cast<double>(tones[i + 1].first - tones[i].second) -
                         notes[i].silentTicks * kSamplesPerTick;
      errors.gapLow = std::min(errors.gapLow, gap);
      errors.gapHigh = std::max(errors.gapHigh, gap);
    }
    ticksBefore += notes[i].soundTicks + notes[i].silentTicks;
  }
  return errors;
}

void printLengthErrors(std::string_view path, const std::vector<std::int16_t>& samples,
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

std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

void measureThroughDiskOutput(const std::vector<Note>& notes) {
  char path[] = "/tmp/numerandia-tone-timing-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    bench::printNotMeasured("SDL disk output: tone lengths", "no temporary file", kLengthGoal);
    return;
  }
  close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  {
    auto device = platform::SdlToneDevice::open();
    if (!device) {
      bench::printNotMeasured("SDL disk output: tone lengths", "the output did not open",
                              kLengthGoal);
      std::remove(path);
      return;
    }
    std::fprintf(stderr, "disk output: %d samples a buffer\n", device->bufferSamples());
    playTune(*device, notes);
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  printLengthErrors("SDL disk output", readSamples(path), notes);
  std::remove(path);
}

// What one start of the program's audio costs, measured in a fresh child process each time
// so that every run loads the audio libraries anew, as the program does: the time the start
// waits for openToneDevice(), the time the opening of the output itself takes (off the start's
// path, on its own thread), and the time the device takes to close at the end.
struct StartUp {
  double startMicros;
  double openMicros;
  double closeMicros;
  bool opened;
};

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The start's share and the opening itself are measured in separate processes, so that each
// finds the audio libraries not yet loaded.
enum class Measured { start, opening };

StartUp measureOneStartUp(Measured measured) {
  StartUp result{};
  auto start = Clock::now();
  if (measured == Measured::start) {
    auto device = platform::openToneDevice();
    result.startMicros = microsSince(start);
    return result;
  }
  auto output = platform::SdlToneDevice::open();
  result.openMicros = microsSince(start);
  result.opened = output != nullptr;
  start = Clock::now();
  output.reset();
  result.closeMicros = microsSince(start);
  return result;
}

std::optional<StartUp> startUpInChild(const char* driver, Measured measured) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(pipeFds[0]);
    if (driver != nullptr) {
      setenv("SDL_AUDIODRIVER", driver, 1);
      setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    const StartUp result = measureOneStartUp(measured);
    const bool written = write(pipeFds[1], &result, sizeof result) == sizeof result;
    _exit(written ? 0 : 1);
  }
  close(pipeFds[1]);
  StartUp result{};
  const bool read = ::read(pipeFds[0], &result, sizeof result) == sizeof result;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read) return std::nullopt;
  return result;
}

std::string spreadText(const std::vector<double>& micros) {
  const bench::Spread spread = bench::spreadOf(micros);
  return "median " + bench::millis(spread.median) + ", max " + bench::millis(spread.max) + " (" +
         std::to_string(spread.count) + " runs)";
}

void measureStartUp(const char* driver, std::string_view output) {
  std::vector<double> starts;
  std::vector<double> opens;
  std::vector<double> closes;
  bool opened = false;
  for (int run = 0; run < kStartUpRuns; ++run) {
    const auto start = startUpInChild(driver, Measured::start);
    const auto opening = startUpInChild(driver, Measured::opening);
    if (!start || !opening) continue;
    starts.push_back(start->startMicros);
    opens.push_back(opening->openMicros);
    closes.push_back(opening->closeMicros);
    opened = opening->opened;
  }
  const std::string what(output);
  if (starts.empty()) {
    bench::printNotMeasured(what + ": audio set-up at start", "no run", kStartUpGoal);
    return;
  }
  bench::printFigure(what + ": audio set-up the start waits for", spreadText(starts), kStartUpGoal);
  bench::printFigure(what + (opened ? ": opening the output" : ": finding there is no output") +
                         ", on its own thread",
                     spreadText(opens));
  if (opened) bench::printFigure(what + ": closing the output at the end", spreadText(closes));
}

}  // namespace

int main() {
  // Before any thread exists: the start-up runs fork.
  measureStartUp(nullptr, "this machine's default output");
  measureStartUp("disk", "SDL disk output");

  const std::vector<Note> notes = testTune();
  GeneratorDevice generator;
  playTune(generator, notes);
  printLengthErrors("sample generator", generator.samples(), notes);
  measureThroughDiskOutput(notes);
  return 0;
}
