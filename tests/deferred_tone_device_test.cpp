// The tone device opened when first needed: at rest the game's calls need no device, and the
// device, once open, is attached and does the rest.
#include "platform/audio/deferred_tone_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::DeferredToneDevice;

// A machinery that rests until told to play.
class Ticker : public console::ToneTicker {
 public:
  void tick() override {}
  std::uint16_t speakerDivisor() const override { return 0; }
  bool resting() const override { return !playing_; }
  bool playing() const override { return playing_; }
  void play() { playing_ = true; }

 private:
  bool playing_ = false;
};

// A device that notes what it is asked, in order, in a shared log.
class LoggingDevice : public console::ToneDevice {
 public:
  // Creation itself is logged as "open", so a log without that word shows that the factory was not
  // called.
  explicit LoggingDevice(std::vector<std::string>& log) : log_(log) { log_.push_back("open"); }
  void attach(console::ToneTicker& ticker) override {
    // Notes the machinery's state at that moment, which tells whether it was set going before the
    // attach.
    log_.push_back(ticker.resting() ? "attach resting" : "attach playing");
  }
  void detach() override { log_.push_back("detach"); }
  void withTickHeld(const std::function<void()>& action) override {
    log_.push_back("section");
    action();
  }
  bool waitUntil(const std::function<bool()>& done, console::Micros) override {
    // Asks once and returns at once, so a condition that stays false cannot hang a test.
    const bool held = done();
    log_.push_back(held ? "wait done" : "wait");
    return held;
  }
  bool audible() const override { return true; }

 private:
  std::vector<std::string>& log_;
};

class Deferred : public ::testing::Test {
 protected:
  // Declared before device, so the log and the ticker outlive it and the LoggingDevice it holds.
  std::vector<std::string> log;
  Ticker ticker;
  DeferredToneDevice device{[this] { return std::make_unique<LoggingDevice>(log); }};
};

TEST_F(Deferred, AtRestOpensNothing) {
  device.attach(ticker);
  bool ran = false;
  device.withTickHeld([&] { ran = true; });
  device.waitUntil([] { return true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(device.audible()) << "nothing has been heard";
  device.detach();
  EXPECT_TRUE(log.empty());
}

TEST_F(Deferred, OpenedOnRequestIsAttachedOnce) {
  device.attach(ticker);
  device.open();
  device.open();
  device.withTickHeld([] {});
  EXPECT_TRUE(device.audible());
  device.detach();
  // The section goes through the device because it is already open; the second open() leaves no
  // trace.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "attach resting", "section", "detach"}));
}

TEST_F(Deferred, ASectionThatSetsTheMachineryGoingOpensTheDeviceOnIt) {
  device.attach(ticker);
  device.withTickHeld([&] { ticker.play(); });
  // No "section" is logged: the action ran before there was a device, which was then opened
  // because the ticker had begun to play.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "attach playing"}));
}

TEST_F(Deferred, AWaitThatMustWaitOpensTheDeviceFirst) {
  device.attach(ticker);
  device.waitUntil([] { return false; });
  // A condition already true opens nothing, as in the test at rest; a false one is passed on to
  // the newly opened device.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "attach resting", "wait"}));
}

TEST_F(Deferred, OpenedWhileDetachedAttachesNothing) {
  device.open();
  device.attach(ticker);
  // With no ticker given yet, open() only creates the device; the later attach() reaches it
  // directly.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "attach resting"}));
}

}  // namespace
