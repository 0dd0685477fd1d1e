// Every one of the 2^32 float patterns through the properties of the format_number fuzz
// target: the printed form has only 4 bytes of input, so it can be checked whole instead of
// sampled. One process takes one part of the patterns; run as many parts side by side as
// there are cores (separate processes, as threads would fight over the coverage counters):
//   for part in $(seq 0 13); do format_number_sweep $part 14 & done; wait
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

int main(int argc, char** argv) {
  const std::uint64_t part = argc > 2 ? std::strtoull(argv[1], nullptr, 10) : 0;
  const std::uint64_t parts = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (parts == 0 || part >= parts) {
    std::fprintf(stderr, "usage: format_number_sweep <part> <parts>\n");
    return 2;
  }
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  const std::uint64_t first = kPatterns / parts * part;
  const std::uint64_t end = part + 1 == parts ? kPatterns : kPatterns / parts * (part + 1);
  for (std::uint64_t pattern = first; pattern < end; ++pattern) {
    const auto bits = static_cast<std::uint32_t>(pattern);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(&bits), sizeof bits);
  }
  std::printf("format_number: patterns %08llx to %08llx checked, no property broken\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1));
  return 0;
}
