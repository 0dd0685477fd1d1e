// The keyboard over a small fake key source: the key texts of pollKey, the order of the queue,
// what a wait asks of the source, and the keys left over after a line.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;
using console::Micros;

// Keys typed so far, and keys that arrive while the keyboard waits (one batch per wait).
class FakeKeys : public console::KeySource {
 public:
  void type(KeyPress key) { typed_.push_back(key); }
  // The batch stays out of reach until a wait hands it over. An empty batch stands for a wait that
  // ends without a key.
  void arriveOnWait(std::vector<KeyPress> batch) { onWait_.push_back(std::move(batch)); }

  // The result of push is ignored and the list is then cleared, so a key that finds the queue full
  // is lost. The fifteen-key test depends on this.
  void collectKeys(console::KeyQueue& queue) override {
    for (const KeyPress key : typed_) queue.push(key);
    typed_.clear();
  }
  // The keys go into typed_ and not into the queue, so the keyboard has to collect again after
  // waiting before it can see them.
  void waitForKeys(Micros deadline) override {
    waits.push_back(deadline);
    if (onWait_.empty()) return;  // the deadline passed
    typed_.insert(typed_.end(), onWait_.front().begin(), onWait_.front().end());
    onWait_.pop_front();
  }

  // One deadline for each wait, in order; an empty list proves that the keyboard never slept.
  std::vector<Micros> waits;

 private:
  std::deque<KeyPress> typed_;
  std::deque<std::vector<KeyPress>> onWait_;
};

class KeyboardTest : public ::testing::Test {
 protected:
  // The cast keeps codes above 127 from turning negative where char is signed.
  void typeText(std::string_view text) {
    for (const char c : text) keys_.type(charKey(static_cast<std::uint8_t>(c)));
  }

  FakeKeys keys_;
  console::TextStore texts_;
  // Built from the two members above, so it must stay declared after them.
  console::Keyboard keyboard_{keys_, texts_};
};

TEST_F(KeyboardTest, PollKeyGivesTheKeyTextOfEachKind) {
  struct Case {
    const char* name;
    std::vector<KeyPress> typed;
    std::string text;
  };
  // An extended key gives two codes, a zero and then its own number: F1 is 59, hex 3b. Those
  // strings are built with a length because a plain literal would end at the zero.
  const Case cases[] = {
      {"nothing typed", {}, ""},
      {"digit 7", {charKey('7')}, "7"},
      {"Enter", {charKey(13)}, "\r"},
      {"Ctrl-C", {charKey(3)}, "\x03"},
      {"F1", {extendedKey(59)}, std::string("\0\x3b", 2)},
      {"Up", {extendedKey(72)}, std::string("\0\x48", 2)},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    for (const KeyPress key : testCase.typed) keys_.type(key);
    EXPECT_EQ(keyboard_.pollKey().codes(), testCase.text);
    EXPECT_TRUE(keyboard_.pendingKeys().empty());
  }
  EXPECT_TRUE(keys_.waits.empty()) << "pollKey must never wait";
}

TEST_F(KeyboardTest, PollKeyTakesOneKeyAtATimeInTypingOrder) {
  typeText("ab");
  keys_.type(extendedKey(59));
  EXPECT_EQ(keyboard_.pollKey().codes(), "a");
  // The first poll collected all three keys and handed out one.
  EXPECT_EQ(keyboard_.pendingKeys().size(), 2u);
  EXPECT_EQ(keyboard_.pollKey().codes(), "b");
  EXPECT_EQ(keyboard_.pollKey().codes(), std::string("\0\x3b", 2));
  EXPECT_TRUE(keyboard_.pollKey().empty());
}

TEST_F(KeyboardTest, KeysLeftAfterEnterStayQueuedForTheNextOperation) {
  typeText("12\r34");
  console::TextScreen screen;
  const console::Text field = keyboard_.inputLine(
      screen, [] {}, "P", false, false);
  EXPECT_EQ(field.codes(), "12");
  EXPECT_EQ(keyboard_.lineBuffer(), "12");
  // Enter ends the line and is used up with it, so only the 3 and the 4 remain.
  ASSERT_EQ(keyboard_.pendingKeys().size(), 2u);
  EXPECT_EQ(keyboard_.pollKey().codes(), "3");
  EXPECT_EQ(keyboard_.pollKey().codes(), "4");
}

TEST_F(KeyboardTest, ResetEmptiesTheLineButKeepsTypedKeys) {
  typeText("ab\rc");
  console::TextScreen screen;
  keyboard_.inputLine(
      screen, [] {}, "", true, true);
  keyboard_.reset();
  EXPECT_TRUE(keyboard_.lineBuffer().empty());
  EXPECT_EQ(keyboard_.pollKey().codes(), "c");
}

TEST_F(KeyboardTest, ReadKeySleepsUntilAKeyArrives) {
  // The first wait brings nothing, so readKey must wait a second time instead of returning without
  // a key.
  keys_.arriveOnWait({});
  keys_.arriveOnWait({charKey('x'), charKey('y')});
  EXPECT_EQ(keyboard_.readKey(), charKey('x'));
  EXPECT_EQ(keys_.waits, (std::vector<Micros>{Micros::max(), Micros::max()}));
  // The y arrived in the same batch as the x and is already queued, hence no third wait below.
  EXPECT_EQ(keyboard_.readKey(), charKey('y'));
  EXPECT_EQ(keys_.waits.size(), 2u);
}

TEST_F(KeyboardTest, WaitForKeySleepsToTheDeadlineOrNotAtAll) {
  // No batch is prepared, so the deadline passes; the call returns after that one wait, with no
  // key to show for it.
  keyboard_.waitForKey(Micros(5000));
  EXPECT_EQ(keys_.waits, std::vector<Micros>{Micros(5000)});
  EXPECT_FALSE(keyboard_.keyWaiting());

  keys_.arriveOnWait({charKey('k')});
  keyboard_.waitForKey(Micros(9000));
  EXPECT_TRUE(keyboard_.keyWaiting());

  keyboard_.waitForKey(Micros(12000));  // a key waits already
  EXPECT_EQ(keys_.waits.size(), 2u);
  EXPECT_EQ(keyboard_.pollKey().codes(), "k");
}

// Of the twenty letters a to o are kept and p to t are lost. Each poll collects before it takes:
// with fourteen left, U fills the queue and V is refused, although that same poll then removes b.
TEST_F(KeyboardTest, FifteenKeysWaitAtMostAndAKeyPastThemIsDropped) {
  typeText("abcdefghijklmnopqrst");
  EXPECT_EQ(keyboard_.pollKey().codes(), "a");
  EXPECT_EQ(keyboard_.pendingKeys().size(), 14u);
  // Taking one made room for one more: the next key typed is kept, the one after is not.
  typeText("UV");
  std::string taken;
  for (console::Text key = keyboard_.pollKey(); !key.empty(); key = keyboard_.pollKey()) {
    taken += key.codes();
  }
  EXPECT_EQ(taken, "bcdefghijklmnoU");
}

}  // namespace
