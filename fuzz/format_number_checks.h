// The printed form of one float with the format_number fuzz target's checks, for the sweep over
// every pattern.
#pragma once

#include <cstdint>
#include <string>

// formatNumber of the float whose bits are `pattern`; aborts with a message when the text breaks
// one of the target's properties.
std::string checkedFormat(std::uint32_t pattern);
