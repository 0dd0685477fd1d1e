// The one virtual clock of a simulated machine. Time moves only when a simulated part waits:
// the wait jumps the clock to its deadline (or the next scripted event), and every part that
// runs on time (the tone tick) catches up through its listener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace support {

using Micros = std::chrono::microseconds;

class VirtualClock {
 public:
  // Steady time since the simulated machine started.
  Micros now() const { return now_; }

  // Time of day at steady time 0, in microseconds since midnight.
  void setMidnightOffset(std::uint64_t microsSinceMidnightAtStart) {
    midnightOffset_ = microsSinceMidnightAtStart;
  }
  // Microseconds since local midnight now; wraps to 0 at midnight.
  std::uint64_t microsSinceMidnight() const {
    constexpr std::uint64_t kMicrosPerDay = 86'400'000'000ull;
    return (midnightOffset_ + static_cast<std::uint64_t>(now_.count())) % kMicrosPerDay;
  }

  // Moves time forward to `t` (never back); listeners see the new time in the order added.
  void advanceTo(Micros t) {
    if (t <= now_) return;
    now_ = t;
    for (auto& listener : listeners_) listener(now_);
  }
  void advanceBy(Micros d) { advanceTo(now_ + d); }

  void addListener(std::function<void(Micros)> listener) {
    listeners_.push_back(std::move(listener));
  }

 private:
  Micros now_{0};
  std::uint64_t midnightOffset_ = 12ull * 3600 * 1'000'000;  // noon
  std::vector<std::function<void(Micros)>> listeners_;
};

}  // namespace support
