/*
 * Checks the text store and its free functions for joining, assigning, comparing and reading
 * codes, at their limits as well as in plain use. Each test makes texts through the fixture's
 * store, acts on them, then compares codes, lengths and the store's live count. Failures are read
 * through runErrorOf, which gives the run error's code, or 0 when the call succeeds. The live
 * count ties the tests together: non-empty texts raise it, and it must be back at 0 when the test
 * body has ended.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include "support/run_error_of.h"

#include <string>
#include <utility>
#include <vector>

namespace console {
namespace {

using support::runErrorOf;

// Every test makes its texts in a store of its own and must give back what it took.
class TextTest : public ::testing::Test {
 protected:
  // Runs after the test body's local texts are destroyed but while store_ still exists, so the
  // count covers every text the body made.
  void TearDown() override { EXPECT_EQ(liveTextCount(), 0) << "a text was not released"; }

  Text of(std::string_view codes) { return store_.make(codes); }
  Text textOfLength(int length) { return of(std::string(static_cast<std::size_t>(length), 'x')); }
  Text charText(int c) { return store_.charText(c); }
  int liveTextCount() const { return store_.liveCount(); }

 private:
  TextStore store_;
};

TEST_F(TextTest, JoinedLengthIsCheckedAgainstTheLongestText) {
  struct Case {
    int left, right, error;
  } const cases[] = {
      {16375, 16375, 0}, {16375, 16376, kTextTooLong}, {0, 32750, 0}, {32750, 1, kTextTooLong},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " + " << c.right);
    const Text left = textOfLength(c.left);
    const Text right = textOfLength(c.right);
    // Declared outside the lambda so that it can be inspected after a failed join: it must still
    // be empty, hence the expected length 0.
    Text joined;
    EXPECT_EQ(runErrorOf([&] { joined = concatText(left, right); }), c.error);
    EXPECT_EQ(joined.length(), c.error == 0 ? c.left + c.right : 0);
  }
  EXPECT_EQ(runErrorOf([&] { textOfLength(32751); }), kTextTooLong);
}

TEST_F(TextTest, JoinKeepsTheCodesInOrder) {
  // The explicit length 3 keeps the zero code; built from the bare literal, the string would end
  // at "a".
  const Text left = of(std::string("a\0b", 3));
  const Text right = of("7");
  EXPECT_EQ(concatText(left, right).codes(), std::string_view("a\0b7", 4));
  EXPECT_EQ(concatText(Text{}, right).codes(), "7");
  EXPECT_EQ(concatText(left, Text{}).codes(), std::string_view("a\0b", 3));
}

TEST_F(TextTest, StoreHoldsAtMost30719NonEmptyTexts) {
  std::vector<Text> texts;
  texts.reserve(kMaxLiveTexts);
  for (int i = 0; i < kMaxLiveTexts; ++i) texts.push_back(of("x"));
  EXPECT_EQ(liveTextCount(), kMaxLiveTexts);

  EXPECT_EQ(runErrorOf([&] { of("y"); }), kTextStoreFull);
  EXPECT_EQ(runErrorOf([&] { charText(13); }), kTextStoreFull);
  EXPECT_EQ(runErrorOf([&] { concatText(texts[0], texts[1]); }), kTextStoreFull);
  // An empty variable holds no place, so assigning to it needs a new one and fails, leaving it
  // empty.
  Text variable;
  EXPECT_EQ(runErrorOf([&] { assignText(variable, texts[0]); }), kTextStoreFull);
  EXPECT_TRUE(variable.empty());
  EXPECT_EQ(liveTextCount(), kMaxLiveTexts);

  // Empty texts take no place, and a variable that holds a text reuses its own.
  EXPECT_EQ(runErrorOf([&] { concatText(Text{}, of("")); }), 0);
  EXPECT_EQ(runErrorOf([&] { assignText(texts[0], texts[1]); }), 0);

  texts.pop_back();
  Text again;
  EXPECT_EQ(runErrorOf([&] { again = of("y"); }), 0);
  EXPECT_EQ(liveTextCount(), kMaxLiveTexts);
  // The one place freed by pop_back went to `again`, so the store is full once more.
  EXPECT_EQ(runErrorOf([&] { of("z"); }), kTextStoreFull);
}

TEST_F(TextTest, CountFollowsMovesAndReleases) {
  Text a = of("abc");
  EXPECT_EQ(liveTextCount(), 1);
  Text b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from texts are empty
  EXPECT_EQ(liveTextCount(), 1);
  // The text "abc" that b held is released as "de" replaces it, so the count stays at 1.
  b = of("de");
  EXPECT_EQ(liveTextCount(), 1);
  assignText(a, b);
  EXPECT_EQ(liveTextCount(), 2);
  assignText(a, Text{});
  EXPECT_EQ(liveTextCount(), 1);
  // Moving hands over b's text instead of copying it: the count is 1, where the copy above made it
  // 2.
  assignText(a, std::move(b));
  EXPECT_EQ(a.codes(), "de");
  EXPECT_EQ(liveTextCount(), 1);
  Text& same = a;
  a = std::move(same);  // a self-move must lose neither the text nor the count
  EXPECT_EQ(a.codes(), "de");
  EXPECT_EQ(liveTextCount(), 1);
}

TEST_F(TextTest, AssignedTextIsAnIndependentCopy) {
  Text source = of("12");
  Text variable;
  assignText(variable, source);
  source = of("34");
  EXPECT_EQ(variable.codes(), "12");
  // Assigning a text to itself must not release the codes before they are copied.
  assignText(variable, variable);
  EXPECT_EQ(variable.codes(), "12");
}

TEST_F(TextTest, CharTextMakesOneCode) {
  const Text enter = charText(13);
  EXPECT_EQ(enter.length(), 1);
  EXPECT_EQ(enter[0], 13);
  EXPECT_EQ(charText(0).codes(), std::string_view("\0", 1));
  EXPECT_EQ(charText(255)[0], 255);
  EXPECT_EQ(runErrorOf([&] { charText(256); }), kIllegalFunctionCall);
  EXPECT_EQ(runErrorOf([&] { charText(-1); }), kIllegalFunctionCall);
}

TEST_F(TextTest, CharCodeAndLength) {
  const Text extendedKey = of(std::string("\0;", 2));
  EXPECT_EQ(charCode(extendedKey), 0);
  // Read as a signed char, 0xe9 would give -23 instead of 233.
  EXPECT_EQ(charCode(of("\xe9")), 233);  // codes are unsigned
  EXPECT_EQ(textLength(extendedKey), 2);
  EXPECT_EQ(textLength(Text{}), 0);
  EXPECT_EQ(textLength(textOfLength(kMaxTextLength)), kMaxTextLength);
  EXPECT_EQ(runErrorOf([&] { charCode(Text{}); }), kIllegalFunctionCall);
}

TEST_F(TextTest, EqualityIsExactAndCaseSensitive) {
  struct Case {
    std::string a, b;
    bool equal;
  } const cases[] = {
      {"c", "C", false},
      {"ab", "abc", false},
      {"", "", true},
      {"S", "S", true},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("\0", 1), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
    EXPECT_EQ(textEquals(of(c.a), of(c.b)), c.equal);
    // Here the right side is the plain string itself, not a text from the store.
    EXPECT_EQ(textEquals(of(c.a), c.b), c.equal);
  }
}

TEST_F(TextTest, RunErrorNamesTheCallingLine) {
  // Taken once and passed on, so the position expected below is the very one given to charCode.
  const Where here = Where::current();
  try {
    charCode(Text{}, here);
    FAIL() << "no run error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.position, positionOf(here));
  }
}

}  // namespace
}  // namespace console
