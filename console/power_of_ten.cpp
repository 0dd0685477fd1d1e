/*
 * Builds 10^n from a small power for n % 8 and the table entries picked by the bits of n / 8; n
 * must not be negative, as it indexes the small table.
 */
#include "console/power_of_ten.h"

namespace console {

namespace {

constexpr std::array<Extended, 8> kSmallPowersOfTen = {1,      10,      100,       1000,
                                                       10'000, 100'000, 1'000'000, 10'000'000};
constexpr int kLargestTablePower = 4096;

}  // namespace

Extended powerOfTen(int n) {
  const bool aboveTable = n > kLargestTablePower;
  if (aboveTable) n -= kLargestTablePower;
  Extended power = kSmallPowersOfTen[n % 8];
  int bits = n / 8;
  for (std::size_t j = 0; bits != 0; ++j, bits >>= 1) {
    // For n = 29, 10^5 is multiplied by entries 0 and 1, 10^8 and 10^16.
    if (bits & 1) power *= kBinaryPowersOfTen[j];
  }
  if (aboveTable) power *= kBinaryPowersOfTen.back();
  return power;
}

}  // namespace console
