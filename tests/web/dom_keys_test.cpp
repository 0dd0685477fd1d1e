// The page's key events as PC keys: the same keys the terminal's decoder gives for the bytes a
// terminal sends for the same key, and the PC's own answer where a terminal cannot tell.
#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/pc_keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;
using platform::DomKey;
using platform::pcKeyOf;
namespace pc = platform::pc_keyboard;

DomKey plain(std::string key) {
  return {std::move(key)};
}
DomKey withShift(std::string key) {
  return {std::move(key), true, false, false};
}
DomKey withCtrl(std::string key) {
  return {std::move(key), false, true, false};
}
DomKey withAlt(std::string key) {
  return {std::move(key), false, false, true};
}

// What the terminal's decoder makes of `bytes` read at once and left alone long enough.
std::optional<KeyPress> terminalKey(const std::string& bytes) {
  platform::KeyDecoder decoder;
  std::vector<KeyPress> keys;
  decoder.feed(bytes, console::Micros(0), keys);
  decoder.flush(platform::KeyDecoder::kSequenceTimeout * 2, keys);
  EXPECT_LE(keys.size(), 1u) << "the bytes of one key";
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

struct SameAsTerminal {
  DomKey event;
  std::string bytes;  // what an xterm sends for the same key
};

class DomKeysAsTerminal : public testing::TestWithParam<SameAsTerminal> {};

TEST_P(DomKeysAsTerminal, GiveTheTerminalsKey) {
  const SameAsTerminal& c = GetParam();
  const std::optional<KeyPress> expected = terminalKey(c.bytes);
  const std::optional<KeyPress> key = pcKeyOf(c.event);
  ASSERT_EQ(key.has_value(), expected.has_value()) << c.event.key;
  if (key) {
    EXPECT_EQ(key->code, expected->code) << c.event.key;
    EXPECT_EQ(key->scanCode, expected->scanCode) << c.event.key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DomKeysAsTerminal,
    testing::Values(
        // Characters, in code page 437 where it has them.
        SameAsTerminal{plain("a"), "a"}, SameAsTerminal{plain("7"), "7"},
        SameAsTerminal{plain(" "), " "}, SameAsTerminal{withShift("S"), "S"},
        SameAsTerminal{plain("\xc3\xa9"), "\xc3\xa9"},          // é
        SameAsTerminal{plain("\xe2\x82\xac"), "\xe2\x82\xac"},  // € has no code
        // Keys with control codes, and their modifier forms.
        SameAsTerminal{plain("Enter"), "\r"}, SameAsTerminal{withCtrl("Enter"), "\n"},
        SameAsTerminal{plain("Backspace"), "\x7f"}, SameAsTerminal{plain("Tab"), "\t"},
        SameAsTerminal{withShift("Tab"), "\x1b[Z"}, SameAsTerminal{plain("Escape"), "\x1b"},
        // Ctrl and Alt with characters.
        SameAsTerminal{withCtrl("a"), "\x01"},
        SameAsTerminal{DomKey{"Z", true, true, false}, "\x1a"},
        SameAsTerminal{withCtrl("["), "\x1b"},
        // Cursor, editing and function keys, alone and with each modifier.
        SameAsTerminal{plain("ArrowUp"), "\x1b[A"},
        SameAsTerminal{withCtrl("ArrowUp"), "\x1b[1;5A"},
        SameAsTerminal{withShift("ArrowLeft"), "\x1b[1;2D"},
        SameAsTerminal{withAlt("Home"), "\x1b[1;3H"}, SameAsTerminal{plain("End"), "\x1b[F"},
        SameAsTerminal{plain("PageUp"), "\x1b[5~"},
        SameAsTerminal{withCtrl("PageDown"), "\x1b[6;5~"},
        SameAsTerminal{plain("Insert"), "\x1b[2~"},
        SameAsTerminal{withShift("Delete"), "\x1b[3;2~"}, SameAsTerminal{plain("F1"), "\x1bOP"},
        SameAsTerminal{withAlt("F4"), "\x1b[1;3S"}, SameAsTerminal{plain("F5"), "\x1b[15~"},
        SameAsTerminal{withShift("F10"), "\x1b[21;2~"},
        SameAsTerminal{withCtrl("F12"), "\x1b[24;5~"}));

struct PcOnly {
  DomKey event;
  std::optional<KeyPress> expected;
};

class DomKeysAsPc : public testing::TestWithParam<PcOnly> {};

// Keys whose PC form a terminal's bytes cannot carry, and events that are no key at all. Alt
// with a key that is a character or a control code is one of them: a terminal sends it as Esc
// and the key, which the decoder reads as the two keys they are when typed one after the other.
TEST_P(DomKeysAsPc, GiveThePcsKey) {
  const PcOnly& c = GetParam();
  EXPECT_EQ(pcKeyOf(c.event), c.expected) << c.event.key;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DomKeysAsPc,
    testing::Values(PcOnly{withAlt("Enter"), extendedKey(pc::kAltEnterScan)},
                    PcOnly{withAlt("Backspace"), extendedKey(pc::kAltBackspaceScan)},
                    PcOnly{withAlt("Tab"), extendedKey(pc::kAltTabScan)},
                    PcOnly{withAlt("x"), pc::altKey('x')}, PcOnly{withAlt("1"), pc::altKey('1')},
                    PcOnly{withAlt(" "), charKey(' ')},  // the space bar has no Alt form
                    PcOnly{withCtrl("Backspace"), charKey(pc::kCtrlBackspace)},
                    PcOnly{withCtrl("Tab"), extendedKey(pc::kCtrlTabScan)},
                    PcOnly{withAlt("Escape"), extendedKey(pc::kAltEscapeScan)},
                    PcOnly{withCtrl("5"), std::nullopt},  // Ctrl gives the 5 key no code
                    PcOnly{DomKey{"a", false, true, true}, extendedKey(30)},  // Alt wins
                    PcOnly{plain("@"), charKey('@')},                         // as AltGr types it
                    PcOnly{plain("Shift"), std::nullopt}, PcOnly{plain("Dead"), std::nullopt},
                    PcOnly{plain("Unidentified"), std::nullopt},
                    PcOnly{plain("Process"), std::nullopt}, PcOnly{plain("F13"), std::nullopt},
                    PcOnly{plain("Clear"), std::nullopt},  // the keypad's 5 without Num Lock
                    PcOnly{plain(""), std::nullopt}, PcOnly{plain("\xc3"), std::nullopt},
                    PcOnly{plain("ab"), std::nullopt}));

}  // namespace
