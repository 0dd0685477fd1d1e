// The tone ticks of a device that has no tick of its own: time is the machine's steady clock,
// and whoever asks runs the ticks due by then. The game's calls catch up with the clock; a wait
// runs the ticks ahead of it until its condition holds and then sleeps until that tick is due;
// an output that renders the speaker takes each tick's divisor from those run before it asked,
// or runs the tick itself when it asks first. Between two asks nothing runs, and at rest
// nobody asks.
//
// Not thread-safe: a device whose output asks from a thread of its own holds one lock around
// every call, and the ticker's calls run under it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "console/machine.h"
#include "console/tone_device.h"

namespace console {

class ToneCatchUp {
 public:
  // The divisors kept for an output that renders the ticks after they ran: 1.76 s of ticks,
  // far more than an output lags behind the clock (its opening, a buffer, a slow drift).
  static constexpr std::size_t kKeptTicks = 1024;

  // `afterTick`, when given, runs after every tick (a device that records the speaker).
  explicit ToneCatchUp(std::function<void()> afterTick = nullptr)
      : afterTick_(std::move(afterTick)) {}

  // The ticker whose ticks run; none while null (the device is detached).
  void setTicker(ToneTicker* ticker) { ticker_ = ticker; }
  ToneTicker* ticker() const { return ticker_; }

  // Numbers the ticks afresh: tick n is due n * 2048 / 1,193,182 s after `start`, at the first
  // microsecond at or after that, tick 0 at `start` itself. Forgets the kept divisors and the
  // rest.
  void restart(Micros start);
  Micros timeOfTick(std::uint64_t tick) const;
  // Ticks 0 to ticksRun() - 1 have run.
  std::uint64_t ticksRun() const { return ticksRun_; }
  // How many ticks are due by `time`: those whose time is at or before it.
  std::uint64_t ticksDueBy(Micros time) const;
  // When the next tick to run falls after `now` (an output ran ticks before their time), moves
  // every tick's time so that it is due at `now`: an entry queued while nothing plays starts
  // at once.
  void makeNextTickDueAt(Micros now);

  // Runs every tick due by `now`. False when some are left because the kept divisors fill the
  // room: the output that renders them is that far behind.
  bool catchUp(Micros now);

  // --- A wait. ---
  // While it lives, every tick run (by whoever runs it) tests `done`, which must outlive it;
  // met() is the first tick after which it held.
  class Watch {
   public:
    Watch(ToneCatchUp& catchUp, const std::function<bool()>& done);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    ToneCatchUp& catchUp_;
  };
  std::optional<std::uint64_t> met() const { return met_; }
  // Runs ticks ahead of the clock until the condition watched holds, `ticksRun()` reaches
  // `limit`, the ticker rests (later ticks change nothing) or the kept divisors fill the room.
  void runAhead(std::uint64_t limit);
  // Whether the kept divisors fill the room, so that no tick can run until some are taken.
  bool keptFull() const { return keeping_ && ticksRun_ - firstKept_ >= kKeptTicks; }

  // Where the wait watched stands at `now`, after running the ticks ahead as far as they may
  // go by `deadline`: ended (and whether the condition held by a tick due by now), or to look
  // again at `wakeAt`, when its tick is due or, with no room left, when the next tick is (by
  // then the device has made room: its output took the divisors, or it gave the output up).
  // Ends, not held, when nothing but the deadline could end it and there is none.
  struct WaitStep {
    bool ended = false;
    bool held = false;
    Micros wakeAt{0};
  };
  WaitStep stepWait(Micros now, Micros deadline);

  // --- An output. ---
  // Whether the speaker's divisor of every tick run is kept until takeDivisor() takes it (set
  // while an output renders the ticks, or is about to). Turned off, it forgets them.
  void keepDivisors(bool keep);
  // The speaker's divisor during `tick`, asked once for each tick in order as its first sample
  // is rendered. Runs the ticks up to it first where they have not run yet (the output is
  // ahead of the clock) and forgets those before it. 0, the speaker off, for a tick that cannot
  // run (no ticker) or whose divisor was not kept.
  std::uint16_t takeDivisor(std::uint64_t tick);

  // The first tick from which the ticker has rested ever since; none while it plays or idles.
  std::optional<std::uint64_t> restTick() const { return restTick_; }
  // Takes note of what an action between two ticks did: the ticker may have left its rest, or
  // come to it (its speaker off from the next tick on).
  void noteAction();

 private:
  void runTick();

  std::function<void()> afterTick_;
  ToneTicker* ticker_ = nullptr;
  Micros start_{0};
  std::uint64_t ticksRun_ = 0;
  std::optional<std::uint64_t> restTick_;
  const std::function<bool()>* watched_ = nullptr;
  std::optional<std::uint64_t> met_;
  bool keeping_ = false;
  std::uint64_t firstKept_ = 0;  // the divisors of ticks firstKept_ to ticksRun_ - 1 are kept
  std::array<std::uint16_t, kKeptTicks> kept_{};
};

}  // namespace console
