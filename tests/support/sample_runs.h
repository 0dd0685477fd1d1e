// Reading tones back from samples: the stretches of sound and silence, the square wave inside
// a tone, and the grid of tone ticks the boundaries must lie on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace support {

// A stretch of samples that are all zero or all non-zero.
struct SampleRun {
  std::size_t start;
  std::size_t end;
  bool sounding;
  std::size_t length() const { return end - start; }
};

std::vector<SampleRun> runsOf(const std::vector<std::int16_t>& samples, std::size_t from = 0);

// The sounding runs only.
std::vector<SampleRun> tonesOf(const std::vector<std::int16_t>& samples, std::size_t from = 0);

// The square wave inside one sounding run: where each period starts (a rise from low to high;
// the run itself starts high) and the lengths of its halves.
struct SquareWave {
  std::vector<std::size_t> periodStarts;
  std::vector<std::size_t> halfLengths;  // every complete half, in order
  // The mean period in samples, from the first period's start to the last's.
  double meanPeriod() const;
};
SquareWave squareWaveOf(const std::vector<std::int16_t>& samples, const SampleRun& run);

// The first sample of tone tick k at 48,000 Hz: floor(k * 2048 * 48000 / 1193182).
std::uint64_t firstSampleOfTick(std::uint64_t tick);
// Samples in a tone tick, about 82.4.
inline constexpr double kSamplesPerTick = 2048.0 * 48000.0 / 1193182.0;

// A tick of the grid whose boundaries fall on all of `boundaries`, each given as ticks after it
// and samples after its first sample; nothing if there is none. The boundaries repeat their
// pattern every 1,193,182 ticks at most, so that many are tried.
std::optional<std::uint64_t> tickMatching(
    const std::vector<std::pair<std::uint64_t, std::size_t>>& boundaries);

}  // namespace support
