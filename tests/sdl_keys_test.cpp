// The window's keys: SDL's key and text events become the PC keys the terminal gives, each
// once, in typing order.
#include "platform/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

using console::charKey;
using console::extendedKey;
using console::KeyPress;

SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  return event;
}

// The release carries no modifiers, even where press() gave some to the key going down.
SDL_Event keyUp(SDL_Keycode key) {
  SDL_Event event = keyDown(key);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  return event;
}

SDL_Event text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The texts here take at most three bytes, and strncpy fills the space it may write after them
  // with zeros, so each one is terminated.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// A key press as SDL reports it: the key, then the text it types, if any.
std::vector<SDL_Event> press(SDL_Keycode key, Uint16 mod = KMOD_NONE, const char* typed = "") {
  std::vector<SDL_Event> events = {keyDown(key, mod)};
  // The text has to come straight after its key going down, before the release: that is how the
  // translator knows that the two belong together and gives one key for both.
  if (*typed != '\0') events.push_back(text(typed));
  events.push_back(keyUp(key));
  return events;
}

// One row of the table: the events fed in and the keys that must come out, where an empty list
// means that the events give no key. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct KeyCase {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<KeyPress> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const KeyCase& keyCase, std::ostream* out) {
  *out << keyCase.name;
}

// These are the left-hand modifiers. The right Alt is written out where it is used, since it acts
// as AltGr and lets the character through.
constexpr Uint16 kCtrl = KMOD_LCTRL, kShift = KMOD_LSHIFT, kAlt = KMOD_LALT, kNum = KMOD_NUM;

// Ctrl with a letter gives the letter's place in the alphabet, so C is 3 and Z is 26. F1 to F10
// are numbered in a row, from 59 alone, 84 with Shift, 94 with Ctrl and 104 with Alt; F11 and F12
// stand apart, F12 being 134, 136, 138 and 140 in the same order. Rows with both a key and a text
// check that the pair is not counted twice, or, as with Ctrl and 1, that the text is dropped with
// the key.
const KeyCase kKeyCases[] = {
    {"LetterTypesItsText", press(SDLK_a, 0, "a"), {charKey('a')}},
    {"ShiftedLetter", press(SDLK_a, kShift, "A"), {charKey('A')}},
    {"AccentedLetterBecomesItsCodePageCode", press(SDLK_UNKNOWN, 0, "é"), {charKey(130)}},
    {"SharpS", {text("ß")}, {charKey(225)}},
    {"CharacterTheCodePageLacksIsDropped", {text("€")}, {}},
    {"MalformedTextIsDropped", {text("\xc3")}, {}},
    {"Enter", press(SDLK_RETURN), {charKey(13)}},
    {"KeypadEnter", press(SDLK_KP_ENTER), {charKey(13)}},
    {"CtrlEnterIsLineFeed", press(SDLK_RETURN, kCtrl), {charKey(10)}},
    {"AltEnter", press(SDLK_RETURN, kAlt), {extendedKey(28)}},
    {"Backspace", press(SDLK_BACKSPACE), {charKey(8)}},
    {"CtrlBackspace", press(SDLK_BACKSPACE, kCtrl), {charKey(127)}},
    {"AltBackspace", press(SDLK_BACKSPACE, kAlt), {extendedKey(14)}},
    {"Esc", press(SDLK_ESCAPE), {charKey(27)}},
    {"AltEsc", press(SDLK_ESCAPE, kAlt), {extendedKey(1)}},
    {"Tab", press(SDLK_TAB), {charKey(9)}},
    {"ShiftTab", press(SDLK_TAB, kShift), {extendedKey(15)}},
    {"CtrlTab", press(SDLK_TAB, kCtrl), {extendedKey(148)}},
    {"Up", press(SDLK_UP), {extendedKey(72)}},
    {"Down", press(SDLK_DOWN), {extendedKey(80)}},
    {"Left", press(SDLK_LEFT), {extendedKey(75)}},
    {"Right", press(SDLK_RIGHT), {extendedKey(77)}},
    {"ShiftUpIsUp", press(SDLK_UP, kShift), {extendedKey(72)}},
    {"CtrlLeft", press(SDLK_LEFT, kCtrl), {extendedKey(115)}},
    {"AltUp", press(SDLK_UP, kAlt), {extendedKey(152)}},
    {"Home", press(SDLK_HOME), {extendedKey(71)}},
    {"End", press(SDLK_END), {extendedKey(79)}},
    {"PageUp", press(SDLK_PAGEUP), {extendedKey(73)}},
    {"PageDown", press(SDLK_PAGEDOWN), {extendedKey(81)}},
    {"Insert", press(SDLK_INSERT), {extendedKey(82)}},
    {"Delete", press(SDLK_DELETE), {extendedKey(83)}},
    {"CtrlHome", press(SDLK_HOME, kCtrl), {extendedKey(119)}},
    {"CtrlPageUp", press(SDLK_PAGEUP, kCtrl), {extendedKey(132)}},
    {"F1", press(SDLK_F1), {extendedKey(59)}},
    {"F10", press(SDLK_F10), {extendedKey(68)}},
    {"F11", press(SDLK_F11), {extendedKey(133)}},
    {"F12", press(SDLK_F12), {extendedKey(134)}},
    {"ShiftF1", press(SDLK_F1, kShift), {extendedKey(84)}},
    {"CtrlF1", press(SDLK_F1, kCtrl), {extendedKey(94)}},
    {"AltF1", press(SDLK_F1, kAlt), {extendedKey(104)}},
    {"ShiftF12", press(SDLK_F12, kShift), {extendedKey(136)}},
    {"CtrlF12", press(SDLK_F12, kCtrl), {extendedKey(138)}},
    {"AltF12", press(SDLK_F12, kAlt), {extendedKey(140)}},
    {"KeypadDigitWithNumLockOnce", press(SDLK_KP_7, kNum, "7"), {charKey('7')}},
    {"KeypadDigitWithoutNumLockIsItsKey", press(SDLK_KP_7), {extendedKey(71)}},
    {"KeypadFiveWithoutNumLockIsNoKey", press(SDLK_KP_5), {}},
    {"KeypadPointWithoutNumLockIsDelete", press(SDLK_KP_PERIOD), {extendedKey(83)}},
    {"ShiftTurnsNumLockRound", press(SDLK_KP_1, kShift), {charKey('1')}},
    {"KeypadPlusOnce", press(SDLK_KP_PLUS, 0, "+"), {charKey('+')}},
    {"CtrlC", press(SDLK_c, kCtrl), {charKey(3)}},
    {"CtrlA", press(SDLK_a, kCtrl), {charKey(1)}},
    {"CtrlZ", press(SDLK_z, kCtrl), {charKey(26)}},
    {"CtrlBracketIsEsc", press(SDLK_LEFTBRACKET, kCtrl), {charKey(27)}},
    {"CtrlTwoIsCtrlAt", press(SDLK_2, kCtrl), {extendedKey(3)}},
    {"CtrlSix", press(SDLK_6, kCtrl), {charKey(30)}},
    {"CtrlOneIsNoKey", press(SDLK_1, kCtrl, "1"), {}},
    {"AltLetterIsItsScanCodeAndNotItsText", press(SDLK_a, kAlt, "a"), {extendedKey(30)}},
    {"AltShiftLetter", press(SDLK_a, kAlt | kShift, "A"), {extendedKey(30)}},
    {"AltDigit", press(SDLK_1, kAlt, "1"), {extendedKey(120)}},
    {"AltSpaceIsABlank", press(SDLK_SPACE, kAlt, " "), {charKey(' ')}},
    {"AltGrTypesItsCharacter", press(SDLK_UNKNOWN, KMOD_RALT, "["), {charKey('[')}},
};

class SdlKeys : public ::testing::TestWithParam<KeyCase> {};

// Each case gets a new translator, because what a text event means depends on the key event before
// it and nothing may carry over from another case.
TEST_P(SdlKeys, GiveThePcKeys) {
  SdlKeyTranslator translator;
  std::vector<KeyPress> keys;
  // The keys are appended to the list, and one event may add none, one or several.
  for (const SDL_Event& event : GetParam().events) translator.translate(event, keys);
  EXPECT_EQ(keys, GetParam().keys);
}

// The last argument names each test after its row instead of by its index, so a failure tells
// which key is wrong.
INSTANTIATE_TEST_SUITE_P(Keys, SdlKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One translator takes the whole stream, so a key or text wrongly remembered from one press would
// show up in the next.
TEST(SdlKeysInOrder, EveryKeyOnceInTypingOrder) {
  std::vector<SDL_Event> events;
  for (const auto& part :
       {press(SDLK_1, 0, "1"), press(SDLK_BACKSPACE), press(SDLK_F1), press(SDLK_KP_2, kNum, "2"),
        press(SDLK_a, kAlt, "a"), press(SDLK_RETURN)}) {
    events.insert(events.end(), part.begin(), part.end());
  }
  // A text that does not follow its key at once is the key's no more: it is typed.
  events.push_back(keyDown(SDLK_F2));
  // The release comes between F2 and the text, which cuts the text off from the key.
  events.push_back(keyUp(SDLK_F2));
  events.push_back(text("xy"));
  SdlKeyTranslator translator;
  std::vector<KeyPress> keys;
  for (const SDL_Event& event : events) translator.translate(event, keys);
  // The six presses give the first six keys, F2 gives 60, and the single text event gives two
  // keys, one for each character.
  const std::vector<KeyPress> wanted = {charKey('1'),    charKey(8),      extendedKey(59),
                                        charKey('2'),    extendedKey(30), charKey(13),
                                        extendedKey(60), charKey('x'),    charKey('y')};
  EXPECT_EQ(keys, wanted);
}

// F11 alone and Alt with either Enter are the window's own; the same keys with other
// modifiers, and the key's release, are the game's as before.
TEST(SdlFullscreenKeys, F11AloneAndAltWithEnterAreTheWindowsOwn) {
  // Num Lock does not count as a modifier for F11, but Shift, Ctrl and Alt do. With Enter the left
  // Alt is needed and Shift may join it, while Ctrl makes the key the game's again, and the right
  // Alt does not serve.
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    bool windows;
  };
  // The type is written out in each element because the loop deduces the list's type from its
  // elements, and bare braces have none.
  for (const Case& c :
       {Case{SDLK_F11, KMOD_NONE, true}, Case{SDLK_F11, kNum, true}, Case{SDLK_RETURN, kAlt, true},
        Case{SDLK_KP_ENTER, kAlt, true}, Case{SDLK_RETURN, kAlt | kShift, true},
        Case{SDLK_F11, kShift, false}, Case{SDLK_F11, kCtrl, false}, Case{SDLK_F11, kAlt, false},
        Case{SDLK_RETURN, KMOD_NONE, false}, Case{SDLK_RETURN, kCtrl | kAlt, false},
        Case{SDLK_RETURN, KMOD_RALT, false}, Case{SDLK_F10, KMOD_NONE, false}}) {
    SCOPED_TRACE(std::to_string(c.key) + " with modifiers " + std::to_string(c.mod));
    SDL_Event press = keyDown(c.key, c.mod);
    EXPECT_EQ(isFullscreenKey(press), c.windows);
    press.key.repeat = 1;  // held down: each repeat is the window's too, if the first was
    EXPECT_EQ(isFullscreenKey(press), c.windows);
    // A release of F11 has the same key and modifiers as the first case, so only the type of the
    // event can tell the two apart.
    EXPECT_FALSE(isFullscreenKey(keyUp(c.key)));
  }
}

}  // namespace
}  // namespace platform
