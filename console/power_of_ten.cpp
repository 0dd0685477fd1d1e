#include "console/power_of_ten.h"

namespace console {

namespace {

constexpr std::array<Extended, 8> kSmallPowersOfTen = {1e0L, 1e1L, 1e2L, 1e3L,
                                                       1e4L, 1e5L, 1e6L, 1e7L};
constexpr int kLargestTablePower = 4096;

}  // namespace

Extended powerOfTen(int n) {
  const bool aboveTable = n > kLargestTablePower;
  if (aboveTable) n -= kLargestTablePower;
  Extended power = kSmallPowersOfTen[n % 8];
  int bits = n / 8;
  for (std::size_t j = 0; bits != 0; ++j, bits >>= 1) {
    if (bits & 1) power *= kBinaryPowersOfTen[j];
  }
  if (aboveTable) power *= kBinaryPowersOfTen.back();
  return power;
}

}  // namespace console
