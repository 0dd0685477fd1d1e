// A display for runs too long to record: it keeps no frames, hands each one to a watcher the
// moment it is presented, and counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "console/machine.h"
#include "console/text_screen.h"

namespace support {

class WatchingDisplay : public console::Display {
 public:
  // Called with the screen as it stands at each present(); it may script keys in reply.
  using Watcher = std::function<void(const console::TextScreen&)>;

  explicit WatchingDisplay(Watcher watcher) : watcher_(std::move(watcher)) {}

  void present(const console::TextScreen& screen) override;
  void ringBell() override { ++bells_; }
  void finish(const console::TextScreen& screen) override;

  std::uint64_t framesSeen() const { return framesSeen_; }
  int bells() const { return bells_; }
  bool finished() const { return finished_; }
  // The screen as finish() saw it: the one frame this display keeps.
  const console::TextScreen& finalScreen() const { return finalScreen_; }

 private:
  Watcher watcher_;
  std::uint64_t framesSeen_ = 0;
  int bells_ = 0;
  bool finished_ = false;
  console::TextScreen finalScreen_;
};

}  // namespace support
