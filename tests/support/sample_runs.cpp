/*
 * Cuts recorded samples into runs of sound and silence, measures the wave inside a run and checks
 * boundaries against the tick grid. A run holds only indexes, so squareWaveOf needs the same
 * samples the run was cut from. The grid side works in whole numbers, so tickMatching compares
 * distances exactly.
 */
#include "support/sample_runs.h"

namespace support {

std::vector<SampleRun> runsOf(const std::vector<std::int16_t>& samples, std::size_t from) {
  std::vector<SampleRun> runs;
  for (std::size_t i = from; i < samples.size(); ++i) {
    const bool sounding = samples[i] != 0;
    // Opens an empty run that the next line stretches over sample i: 0, 0, 5 gives [0, 2) silent
    // and [2, 3) sounding.
    if (runs.empty() || runs.back().sounding != sounding) runs.push_back({i, i, sounding});
    runs.back().end = i + 1;
  }
  return runs;
}

std::vector<SampleRun> tonesOf(const std::vector<std::int16_t>& samples, std::size_t from) {
  std::vector<SampleRun> tones;
  for (const SampleRun& run : runsOf(samples, from)) {
    if (run.sounding) tones.push_back(run);
  }
  return tones;
}

SquareWave squareWaveOf(const std::vector<std::int16_t>& samples, const SampleRun& run) {
  SquareWave wave;
  wave.periodStarts.push_back(run.start);
  std::size_t halfStart = run.start;
  for (std::size_t i = run.start + 1; i < run.end; ++i) {
    if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
    // A half still open when the run ends is not recorded, since its full length is unknown.
    wave.halfLengths.push_back(i - halfStart);
    halfStart = i;
    if (samples[i] > 0) wave.periodStarts.push_back(i);
  }
  return wave;
}

double SquareWave::meanPeriod() const {
  if (periodStarts.size() < 2) return 0;
  return static_cast<double>(periodStarts.back() - periodStarts.front()) /
         static_cast<double>(periodStarts.size() - 1);
}

std::uint64_t firstSampleOfTick(std::uint64_t tick) {
  return tick * 98'304'000 / 1'193'182;
}

std::optional<std::uint64_t> tickMatching(
    const std::vector<std::pair<std::uint64_t, std::size_t>>& boundaries) {
  for (std::uint64_t tick = 0; tick < 1'193'182; ++tick) {
    const std::uint64_t first = firstSampleOfTick(tick);
    bool all = true;
    for (const auto& [ticksAfter, samplesAfter] : boundaries) {
      // Rounding makes the distance depend on the tick: one tick after tick 0 is 82 samples, one
      // after tick 2 is 83.
      if (firstSampleOfTick(tick + ticksAfter) - first != samplesAfter) {
        all = false;
        break;
      }
    }
    if (all) return tick;
  }
  return std::nullopt;
}

}  // namespace support
