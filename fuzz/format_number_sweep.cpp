// Every one of the 2^32 float patterns through the properties of the format_number fuzz
// target: the printed form has only 4 bytes of input, so it can be checked whole instead of
// sampled. One process takes one part of the patterns; run as many parts side by side as
// there are cores (separate processes, as threads would fight over the coverage counters):
//   for part in $(seq 0 13); do format_number_sweep $part 14 & done; wait
// Each part also prints a digest of the texts it made, in pattern order, so that two builds
// (two CPUs, two compilers) can be shown to print every number alike: fuzz/sweep.sh compares
// them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "format_number_checks.h"

namespace {

// 64-bit FNV-1a: cheap, and any change of a byte or of where a text ends changes it.
class Digest {
 public:
  void add(std::string_view text) {
    for (const char c : text) addByte(static_cast<unsigned char>(c));
    addByte('\n');  // ends every text, the empty text of an infinity or a NaN too
  }
  std::uint64_t value() const { return state_; }

 private:
  void addByte(unsigned char byte) {
    state_ ^= byte;
    state_ *= 0x100000001b3ull;
  }
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

}  // namespace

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
  Digest digest;
  for (std::uint64_t pattern = first; pattern < end; ++pattern) {
    digest.add(checkedFormat(static_cast<std::uint32_t>(pattern)));
  }
  std::printf(
      "format_number: patterns %08llx to %08llx checked, no property broken; digest %016llx\n",
      static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1),
      static_cast<unsigned long long>(digest.value()));
  return 0;
}
