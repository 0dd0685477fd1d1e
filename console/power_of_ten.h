// Powers of ten in the extended format, built the way the number reader and the number printer
// both need them, so that reading and printing agree to the last bit.
#pragma once

#include <array>

#include "console/real.h"

namespace console {

// The extended values nearest to 10^(8 * 2^j), j = 0..9 (10^8, 10^16, ... 10^4096).
// Written as exact significand and power of two; a test checks each against exact arithmetic.
inline constexpr std::array<Extended, 10> kBinaryPowersOfTen = {
    Extended::fromParts(0xBEBC200000000000, -37),    // 10^8
    Extended::fromParts(0x8E1BC9BF04000000, -10),    // 10^16
    Extended::fromParts(0x9DC5ADA82B70B59E, 43),     // 10^32
    Extended::fromParts(0xC2781F49FFCFA6D5, 149),    // 10^64
    Extended::fromParts(0x93BA47C980E98CE0, 362),    // 10^128
    Extended::fromParts(0xAA7EEBFB9DF9DE8E, 787),    // 10^256
    Extended::fromParts(0xE319A0AEA60E91C7, 1637),   // 10^512
    Extended::fromParts(0xC976758681750C17, 3338),   // 10^1024
    Extended::fromParts(0x9E8B3B5DC53D5DE5, 6740),   // 10^2048
    Extended::fromParts(0xC46052028A20979B, 13543),  // 10^4096
};

// 10^n for 0 <= n <= 8191: 10^(n mod 8), exact, times the table entry for each bit set in
// n / 8, lowest bit first; above 4096, the power of n - 4096 times 10^4096 at the end. Exact up
// to 10^27; beyond, each product is rounded. Past about 10^4932 the result is infinite.
Extended powerOfTen(int n);

}  // namespace console
