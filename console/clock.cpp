#include "console/clock.h"

namespace console {

Extended clockSecondsFromTicks(std::uint32_t) {
  return 0;
}
std::uint32_t ticksAtMicrosSinceMidnight(std::uint64_t) {
  return 0;
}
std::uint64_t microsSinceMidnightOfTick(std::uint32_t) {
  return 0;
}

}  // namespace console
