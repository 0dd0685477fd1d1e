#include "console/random.h"

namespace console {

Extended RandomSequence::next() {
  return 0;
}

void RandomSequence::skip(std::uint64_t) {}

}  // namespace console
