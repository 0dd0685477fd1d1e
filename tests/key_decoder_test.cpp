// The key decoder, fed byte strings the way terminals send them: one table of cases, each a
// list of reads (bytes and the time they arrived) and settle calls, and the keys that must
// come out.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
// Readable key values in failure messages.
void PrintTo(const KeyPress& key, std::ostream* out) {
  *out << "{" << int(key.code) << "," << int(key.scanCode) << "}";
}
}  // namespace console

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;
using console::Micros;
using platform::KeyDecoder;

// One step: the bytes of one read at `millis`, or (no bytes) a settle call at `millis`.
struct Step {
  // Left empty for a settle call; run() tells the two kinds of step apart by this alone.
  std::string bytes;
  // Counted from the start of the case, not from the step before.
  int millis = 0;
};

// The bytes must not be empty, or the step would be run as a settle call.
Step readAt(std::string bytes, int millis) {
  return {std::move(bytes), millis};
}
Step settleAt(int millis) {
  return {"", millis};
}

struct DecoderCase {
  // Also the name of the generated test, so it must be unique across both tables and made of
  // letters, digits and underscores.
  std::string name;
  std::vector<Step> steps;
  // The complete output of all steps in order; a key too many fails the case as surely as one
  // missing.
  std::vector<KeyPress> expected;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const DecoderCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// The cast keeps codes above 127 intact where char is signed: 130 is held there as -126 and comes
// back as 130.
KeyPress ch(char c) {
  return charKey(static_cast<std::uint8_t>(c));
}
// A key without a character, told by its scan code, such as 72 for Up.
KeyPress ext(std::uint8_t scan) {
  return extendedKey(scan);
}

// One key per character, for the many cases whose expected keys are plain text.
std::vector<KeyPress> chars(std::string_view text) {
  std::vector<KeyPress> keys;
  for (const char c : text) keys.push_back(ch(c));
  return keys;
}

// Bytes read at once, then settled long after: every key is out.
std::vector<Step> sent(std::string bytes) {
  // The LoneEsc cases show a waiting Esc held at 29 ms and released at 30, so a settle call at
  // 1000 ms leaves nothing pending.
  return {readAt(std::move(bytes), 0), settleAt(1000)};
}

// The same bytes at the same time, but one byte per read.
std::vector<Step> sentByteByByte(const std::string& bytes) {
  std::vector<Step> steps;
  // Every read has the same time, so no timeout can fall between two bytes and only the splitting
  // differs from sent().
  for (const char byte : bytes) steps.push_back(readAt(std::string(1, byte), 0));
  steps.push_back(settleAt(1000));
  return steps;
}

// Longer than any key's sequence: ESC [, `zeros` zeros, then Ctrl-Right's "1;5C".
std::string paddedCtrlRight(std::size_t zeros) {
  // With 58 zeros this is 2 + 58 + 4 = 64 bytes, the longest sequence still taken as a key, and
  // the zeros do not change the value of the 1. With 59 it is 65 bytes and is swallowed whole.
  return "\x1b[" + std::string(zeros, '0') + "1;5C";
}
// 73 bytes that would be Home if the zeros were fewer; past the length limit they must give no key
// at all.
const std::string kOverlongHome = "\x1b[" + std::string(69, '0') + "1~";
// Too long and also malformed: a parameter byte, the 4, follows the intermediate +, and no final
// byte ever comes. Even then none of its bytes may come out as keys.
const std::string kOverlongMalformed = "\x1b[" + std::string(70, '>') + "+4";

// The overlong strings above must stay defined before this table, which copies them when it is
// initialised. A case without a settle call shows that its keys come out on the reads alone, as
// when the late read in EscThenLateBytesAreSeparate itself releases the Esc. Some literals are
// split in two because a hex escape takes in every hex digit after it: "\x1b" followed directly by
// 3 would be read as one escape. Strings holding a zero byte are given their length, or they would
// end there.
const DecoderCase kCases[] = {
    // Ordinary keys and control codes.
    {"PrintableCharacters", sent("a7Z ~"), chars("a7Z ~")},
    {"CarriageReturnIsEnter", sent("\r"), {ch(13)}},
    {"CrLfIsOneEnter", sent("\r\n"), {ch(13)}},
    {"CrNulIsOneEnter", sent(std::string("\r\0", 2)), {ch(13)}},
    {"CrLfSplitIsOneEnter", {readAt("\r", 0), readAt("\n", 5)}, {ch(13)}},
    {"CrLfCrLfIsTwoEnters", sent("\r\n\r\n"), {ch(13), ch(13)}},
    {"LineFeedAloneIsCtrlJ", sent("\n\n"), {ch(10), ch(10)}},
    {"LineFeedAfterCrLfIsCtrlJ", sent("\r\n\n"), {ch(13), ch(10)}},
    {"LineFeedLongAfterCrIsCtrlJ", {readAt("\r", 0), readAt("\n", 30)}, {ch(13), ch(10)}},
    {"LineFeedAfterOtherKeyIsCtrlJ", sent("\r1\n"), {ch(13), ch('1'), ch(10)}},
    {"KeypadEnter", sent("\x1bOM"), {ch(13)}},
    {"DeleteByteIsBackspace", sent("\x7f"), {ch(8)}},
    {"BackspaceByteIsBackspace", sent("\x08"), {ch(8)}},
    {"TabAndCtrlKeys", sent("\t\x03\x01\x1a\x1c"), {ch(9), ch(3), ch(1), ch(26), ch(28)}},
    {"CtrlAtIsExtended", sent(std::string(1, '\0')), {ext(3)}},

    // The lone Esc.
    {"LoneEscWaitsBeforeTimeout", {readAt("\x1b", 0), settleAt(29)}, {}},
    {"LoneEscAfterTimeout", {readAt("\x1b", 0), settleAt(30)}, {ch(27)}},
    {"EscThenQuickSequenceIsUp", {readAt("\x1b", 0), readAt("[A", 10)}, {ext(72)}},
    {"EscThenLateBytesAreSeparate",
     {readAt("\x1b", 0), readAt("[A", 100)},
     {ch(27), ch('['), ch('A')}},
    {"EscThenLateDigit", {readAt("\x1b", 0), settleAt(40), readAt("1", 50)}, {ch(27), ch('1')}},
    {"TwoEscs", sent("\x1b\x1b"), {ch(27), ch(27)}},
    {"EscBeforeControlKey", sent("\x1b\x03"), {ch(27), ch(3)}},
    {"EscBracketAloneIsEscThenBracket", {readAt("\x1b[", 0), settleAt(40)}, {ch(27), ch('[')}},

    // Sequences and characters split across reads.
    {"SplitModifierSequence", {readAt("\x1b[", 0), readAt("1;5", 5), readAt("C", 10)}, {ext(116)}},
    {"SplitUtf8", {readAt("\xc3", 0), readAt("\xa9", 5)}, {ch(static_cast<char>(130))}},
    {"SplitAfterKeys",
     {readAt("12\x1b[1", 0), readAt("5~3", 5)},
     {ch('1'), ch('2'), ext(63), ch('3')}},

    // Cursor and editing keys, in the xterm, vt, Linux console and rxvt forms.
    {"ArrowsCsi", sent("\x1b[A\x1b[B\x1b[C\x1b[D"), {ext(72), ext(80), ext(77), ext(75)}},
    {"ArrowsSs3", sent("\x1bOA\x1bOB\x1bOC\x1bOD"), {ext(72), ext(80), ext(77), ext(75)}},
    {"HomeAndEnd",
     sent("\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"),
     {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
    {"EditingKeys", sent("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"), {ext(82), ext(83), ext(73), ext(81)}},
    {"ShiftTab", sent("\x1b[Z"), {ext(15)}},
    {"KeypadInApplicationMode", sent("\x1bOq\x1bOy\x1bOp\x1bOk"), chars("190+")},

    // Function keys.
    {"F1ToF4Ss3", sent("\x1bOP\x1bOQ\x1bOR\x1bOS"), {ext(59), ext(60), ext(61), ext(62)}},
    {"F1ToF5Vt",
     sent("\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"),
     {ext(59), ext(60), ext(61), ext(62), ext(63)}},
    {"F1ToF5LinuxConsole",
     sent("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"),
     {ext(59), ext(60), ext(61), ext(62), ext(63)}},
    {"F6ToF12",
     sent("\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"),
     {ext(64), ext(65), ext(66), ext(67), ext(68), ext(133), ext(134)}},

    // Modifiers, as the PC reports them.
    {"ModifiedFunctionKeys",
     sent("\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[15;2~\x1b[21;5~\x1b[21;3~\x1b[24;5~\x1bO5P"),
     {ext(84), ext(94), ext(104), ext(88), ext(103), ext(113), ext(138), ext(94)}},
    {"CtrlCursorKeys",
     sent("\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~"),
     {ext(115), ext(116), ext(119), ext(117), ext(132), ext(118)}},
    {"ShiftArrowIsArrow", sent("\x1b[1;2A"), {ext(72)}},
    {"AltArrowOnlyFromTheModifier", sent("\x1b[1;3D\x1b\x1b[D"), {ext(155), ch(27), ext(75)}},
    {"RxvtForms",
     sent("\x1b[11^\x1b[2$\x1b[25~\x1bOd\x1b[c"),
     {ext(94), ext(82), ext(86), ext(115), ext(77)}},
    {"RxvtShiftWaitsForTimeout", {readAt("\x1b[3$", 0), settleAt(29), settleAt(30)}, {ext(83)}},
    {"RxvtShiftEndedByNextKey", sent("\x1b[2$\x1b[2$\r"), {ext(82), ext(82), ch(13)}},
    {"EscBeforeRxvtShift", {readAt("\x1b\x1b[2$", 0), settleAt(30)}, {ch(27), ext(82)}},
    {"EscBeforeEachOfSeveralKeys",
     sent("\x1bq\x1bm\x1bQ\x1b"
          "1\x1b\x7f"),
     {ch(27), ch('q'), ch(27), ch('m'), ch(27), ch('Q'), ch(27), ch('1'), ch(27), ch(8)}},
    {"EscTypedAheadAtAPrompt",
     sent("12\x1b"
          "3\r"),
     {ch('1'), ch('2'), ch(27), ch('3'), ch(13)}},

    // Unknown and malformed sequences go whole; none of their bytes become keys.
    {"UnknownNumberedKey", sent("\x1b[99~7"), chars("7")},
    {"DeviceReply", sent("\x1b[?1;2cx"), chars("x")},
    {"SgrMouseReport", sent("\x1b[<0;12;34M"), {}},
    {"X10MouseReport", sent("\x1b[M !!5"), chars("5")},
    {"FocusReport", sent("\x1b[I\x1b[O"), {}},
    {"ModifyOtherKeys", sent("\x1b[27;5;9~"), {}},
    {"UnknownSplit", {readAt("\x1b[12", 0), readAt("34;56", 5), readAt("~", 10)}, {}},
    {"TimedOutTailDoesNotLeak",
     {readAt("\x1b[1;", 0), settleAt(40), readAt("5C", 50), readAt("7", 60)},
     chars("7")},
    {"OverlongSequence", sent("\x1b[" + std::string(100, '1') + "~8"), chars("8")},
    {"DollarIsIntermediate", sent("\x1b[2$y"), {}},
    {"DollarThenFinalSplit", {readAt("\x1b[2$", 0), readAt("y", 10)}, {}},
    {"IntermediatesSwallowed", sent("\x1b[1 q\x1b[2$$p\x1b[0\"p\x1b[4$y7"), chars("7")},
    {"ParameterAfterIntermediateSwallowed", sent("\x1b[2$5y6"), chars("6")},
    {"LongestSequenceIsKey", sent(paddedCtrlRight(58)), {ext(116)}},
    {"LongestSequenceIsKeyByteByByte", sentByteByByte(paddedCtrlRight(58)), {ext(116)}},
    {"OneByteTooLong", sent(paddedCtrlRight(59) + "7"), chars("7")},
    {"OneByteTooLongByteByByte", sentByteByByte(paddedCtrlRight(59) + "7"), chars("7")},
    {"OverlongKeyInOneRead", sent(kOverlongHome), {}},
    {"OverlongKeyByteByByte", sentByteByByte(kOverlongHome), {}},
    {"OverlongMalformedInOneRead", sent(kOverlongMalformed), {}},
    {"OverlongMalformedByteByByte", sentByteByByte(kOverlongMalformed), {}},
    {"OverlongEndedByControlByte", sent("\x1b[" + std::string(70, '0') + "\r"), {ch(13)}},
    {"DigitLongAfterCutShortSequence",
     {readAt("\x1b[1", 0), settleAt(30), readAt("5", 5000), settleAt(6000)},
     chars("5")},
    {"DigitLongAfterCutShortUnsettled", {readAt("\x1b[1", 0), readAt("5", 5000)}, chars("5")},
    {"TailSkippingEndsWithSilence",
     {readAt("\x1b[1", 0), settleAt(30), readAt(";", 50), readAt("5", 200)},
     chars("5")},
    {"DigitLongAfterOverlong",
     {readAt("\x1b[" + std::string(70, '1'), 0), readAt("5", 5000)},
     chars("5")},
    {"ControlByteEndsSequence", sent("\x1b[12\r"), {ch(13)}},
    {"ControlByteEndsLinuxFunctionKey", sent("\x1b[[\r\x1b[[\x1b[[A"), {ch(13), ext(59)}},
    {"BracketedPasteMarkers", sent("\x1b[200~12\x1b[201~"), chars("12")},

    // UTF-8.
    {"Utf8ToCodePage",
     sent("\xc3\xa9\xc3\xbc"),
     {ch(static_cast<char>(130)), ch(static_cast<char>(129))}},
    {"Utf8WithoutCodeDropped",
     sent("\xe2\x82\xac"
          "a"),
     chars("a")},
    {"InvalidBytesDropped",
     sent("\xff\x80"
          "a\xc0\xaf"
          "b"),
     chars("ab")},
    {"SurrogateDropped",
     sent("\xed\xa0\x80"
          "c"),
     chars("c")},
    {"TruncatedCharacterDropped",
     sent("\xc3"
          "a"),
     chars("a")},
    {"TimedOutCharacterDropped",
     {readAt("\xe2\x82", 0), settleAt(40), readAt("x", 50)},
     chars("x")},
};

// Esc typed just before another key, both read together or apart: the Esc is a key of its own
// and what follows gives the keys it gives alone.
struct TypedAfterEsc {
  // The middle part of the generated names: Digits becomes EscThenDigitsInOneRead and three more.
  const char* name;
  // What follows the Esc, without the Esc itself. It must not be empty, or the separate read of
  // these bytes would turn into a settle call.
  std::string bytes;
  // The keys after the Esc, whose own key is added when the cases are built. Empty when the bytes
  // give none, as for a character without a code.
  std::vector<KeyPress> keys;
};

// Only bytes that give the same keys whether or not the Esc is still waiting belong here. "[A"
// does not: soon after the Esc it completes Up, but after the timeout it is a bracket and an A.
const TypedAfterEsc kTypedAfterEsc[] = {
    {"Letter", "a", chars("a")},
    {"CapitalLetter", "S", chars("S")},
    {"Digits", "12", chars("12")},
    {"Blank", " ", chars(" ")},
    {"Punctuation", ";", chars(";")},
    // [ and O begin sequences; followed by nothing, or by what cannot stand in one, they were
    // typed.
    {"Bracket", "[", chars("[")},
    {"LetterO", "O", chars("O")},
    {"BracketThenEnter", "[\r", {ch('['), ch(13)}},
    {"LetterOThenBackspace", "O\x7f", {ch('O'), ch(8)}},
    {"LetterOThenBlank", "O ", chars("O ")},
    {"Enter", "\r", {ch(13)}},
    {"EnterAsCrLf", "\r\n", {ch(13)}},
    {"Backspace", "\x7f", {ch(8)}},
    {"BackspaceByte", "\x08", {ch(8)}},
    {"Tab", "\t", {ch(9)}},
    {"CtrlC", "\x03", {ch(3)}},
    {"CtrlAt", std::string(1, '\0'), {ext(3)}},
    {"AnotherEsc", "\x1b", {ch(27)}},
    {"Arrow", "\x1b[D", {ext(75)}},
    {"ArrowInApplicationMode", "\x1bOA", {ext(72)}},
    {"FunctionKey", "\x1b[15~", {ext(63)}},
    {"AltArrow", "\x1b[1;3D", {ext(155)}},
    {"Utf8Character", "\xc3\xa9", {ch(static_cast<char>(130))}},
    {"Utf8CharacterWithoutCode", "\xe2\x82\xac", {}},
};

// Each of the above four ways: in one read with the Esc, one byte per read, in a read of its
// own soon after the Esc's (within the sequence timeout), and after the Esc alone has timed out.
std::vector<DecoderCase> escTypedAheadCases() {
  std::vector<DecoderCase> cases;
  for (const TypedAfterEsc& typed : kTypedAfterEsc) {
    // The Esc comes first in every expected list, so Digits expects 27, 1, 2 in all four ways.
    std::vector<KeyPress> keys{ch(27)};
    keys.insert(keys.end(), typed.keys.begin(), typed.keys.end());
    const std::string name = std::string("EscThen") + typed.name;
    const std::string bytes = "\x1b" + typed.bytes;
    cases.push_back({name + "InOneRead", sent(bytes), keys});
    cases.push_back({name + "ByteByByte", sentByteByByte(bytes), keys});
    // 10 ms is inside the 30 ms timeout, so the Esc is still pending when these bytes arrive and
    // the decoder has to separate the two itself.
    cases.push_back({name + "InTheNextRead",
                     {readAt("\x1b", 0), readAt(typed.bytes, 10), settleAt(1000)},
                     keys});
    // The settle call at 40 ms has already released the Esc, so the read at 100 ms is decoded with
    // nothing before it.
    cases.push_back({name + "AfterTheEscTimedOut",
                     {readAt("\x1b", 0), settleAt(40), readAt(typed.bytes, 100), settleAt(1000)},
                     keys});
  }
  return cases;
}

std::vector<DecoderCase> allCases() {
  std::vector<DecoderCase> cases(std::begin(kCases), std::end(kCases));
  // Kept in a variable so that begin and end below belong to the same vector; two calls would give
  // iterators into two different ones.
  const std::vector<DecoderCase> typedAhead = escTypedAheadCases();
  cases.insert(cases.end(), typedAhead.begin(), typedAhead.end());
  return cases;
}

// Googletest builds a new fixture for each case, so every case starts with a decoder that holds no
// bytes from another.
class KeyDecoderTest : public ::testing::TestWithParam<DecoderCase> {
 protected:
  // Plays the steps in order on the one decoder. Bytes left pending by one step are still there
  // for the next, which is what the split and timeout cases rely on.
  std::vector<KeyPress> run(const std::vector<Step>& steps) {
    std::vector<KeyPress> keys;
    for (const Step& step : steps) {
      const Micros at = std::chrono::milliseconds(step.millis);
      // Both calls append to the same list, so keys released by a timeout and keys decoded from a
      // read stay in the order they came out.
      if (step.bytes.empty()) {
        decoder_.flush(at, keys);
      } else {
        decoder_.feed(step.bytes, at, keys);
      }
    }
    return keys;
  }

  KeyDecoder decoder_;
};

TEST_P(KeyDecoderTest, DecodesKeys) {
  const DecoderCase& testCase = GetParam();
  // Whole lists are compared, so order and number count too. On failure the PrintTo functions
  // above show the keys as code and scan code.
  EXPECT_EQ(run(testCase.steps), testCase.expected);
}

// Names the tests after their cases instead of numbering them, so a failure can be found in the
// tables and a single case run by a filter.
INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

TEST(KeyDecoderDeadline, SetWhileAPartialSequenceWaits) {
  KeyDecoder decoder;
  std::vector<KeyPress> keys;
  // With nothing pending there is no deadline, so a caller has no timeout to wait for.
  EXPECT_FALSE(decoder.deadline());
  decoder.feed("\x1b", Micros(1000), keys);
  // ASSERT ends the test here when there is no deadline, because the next check dereferences it.
  ASSERT_TRUE(decoder.deadline());
  // The deadline counts from the time given with the read: an Esc fed at 1000 microseconds is due
  // one sequence timeout after that.
  EXPECT_EQ(*decoder.deadline(), Micros(1000) + KeyDecoder::kSequenceTimeout);
  // These bytes come 1 ms after the Esc and complete Up, so nothing is left waiting and the
  // deadline must be gone.
  decoder.feed("[A", Micros(2000), keys);
  EXPECT_FALSE(decoder.deadline());
}

}  // namespace
