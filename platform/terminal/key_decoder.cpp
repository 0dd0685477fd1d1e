#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "platform/pc_keyboard.h"
#include "platform/utf8.h"

namespace platform {

using console::charKey;
using console::extendedKey;

namespace {

using namespace pc_keyboard;

// --- What terminals send. ---
constexpr char kCsiIntroducer = '[';  // ESC [ : a control sequence follows
constexpr char kSs3Introducer = 'O';  // ESC O : one application-mode key follows
constexpr char kLinuxFunction = '[';  // ESC [ [ A..E : F1..F5 on the Linux console
constexpr char kX10Mouse = 'M';       // ESC [ M b x y : a mouse report with three raw bytes
constexpr std::size_t kX10MouseRawBytes = 3;
constexpr char kRxvtShift = '$';  // ESC [ n $ : rxvt's shifted editing and function keys
// No key's sequence is longer. Bytes of this length that do not yet make a key are dropped and
// the rest of their sequence is skipped as it comes.
constexpr std::size_t kMaxSequenceLength = 64;

constexpr std::uint8_t kDeleteByte = 127;  // what many terminals send for Backspace

std::uint8_t byteAt(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// xterm's modifier parameter: 1 plus a bit mask of Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as
// Alt). 0 or 1 means none.
Modifiers xtermModifiers(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// The final letters that name a key in both the ESC [ and the ESC O forms.
constexpr std::string_view kKeyLetters = "ABCDHFPQRS";
constexpr std::array<PcKey, 10> kLetterKeys = {kUp,
                                               kDown,
                                               kRight,
                                               kLeft,
                                               kHome,
                                               kEnd,
                                               kFunctionKeys[0],
                                               kFunctionKeys[1],
                                               kFunctionKeys[2],
                                               kFunctionKeys[3]};

std::optional<PcKey> letterKey(char final) {
  const std::size_t index = kKeyLetters.find(final);
  if (index == std::string_view::npos) return std::nullopt;
  return kLetterKeys[index];
}

// rxvt sends the arrows' letters in lower case for Shift (ESC [) and Ctrl (ESC O).
std::optional<PcKey> rxvtArrow(char final) {
  if (final < 'a' || final > 'd') return std::nullopt;
  return kLetterKeys[final - 'a'];
}

struct NumberedKey {
  int number;
  PcKey key;
  bool shifted;  // rxvt sends Shift-F3..F10 under numbers of their own
};

// The keys of the ESC [ n ~ form (vt220, xterm, the Linux console, rxvt: 7 and 8, 25 on). The
// numbers 200 and 201, which mark the start and end of a paste, name no key.
constexpr NumberedKey kNumberedKeys[] = {{1, kHome, false},
                                         {2, kInsert, false},
                                         {3, kDelete, false},
                                         {4, kEnd, false},
                                         {5, kPageUp, false},
                                         {6, kPageDown, false},
                                         {7, kHome, false},
                                         {8, kEnd, false},
                                         {11, kFunctionKeys[0], false},
                                         {12, kFunctionKeys[1], false},
                                         {13, kFunctionKeys[2], false},
                                         {14, kFunctionKeys[3], false},
                                         {15, kFunctionKeys[4], false},
                                         {17, kFunctionKeys[5], false},
                                         {18, kFunctionKeys[6], false},
                                         {19, kFunctionKeys[7], false},
                                         {20, kFunctionKeys[8], false},
                                         {21, kFunctionKeys[9], false},
                                         {23, kFunctionKeys[10], false},
                                         {24, kFunctionKeys[11], false},
                                         {25, kFunctionKeys[2], true},
                                         {26, kFunctionKeys[3], true},
                                         {28, kFunctionKeys[4], true},
                                         {29, kFunctionKeys[5], true},
                                         {31, kFunctionKeys[6], true},
                                         {32, kFunctionKeys[7], true},
                                         {33, kFunctionKeys[8], true},
                                         {34, kFunctionKeys[9], true}};

std::optional<NumberedKey> numberedKey(int number) {
  for (const NumberedKey& key : kNumberedKeys) {
    if (key.number == number) return key;
  }
  return std::nullopt;
}

// The keypad in application mode (ESC O and a letter) sends the characters of its keys.
constexpr std::string_view kKeypadLetters = "pqrstuvwxyjklmnoX";
constexpr std::string_view kKeypadCharacters = "0123456789*+,-./=";

std::optional<std::uint8_t> keypadCharacter(char final) {
  if (final == 'M') return kEnter;
  const std::size_t index = kKeypadLetters.find(final);
  if (index == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint8_t>(kKeypadCharacters[index]);
}

// The parameters "n" or "n;m" of a sequence; a number left out is 0. Nothing for any other
// form (private markers, sub-parameters, more numbers), which no key of ours uses.
struct Parameters {
  int first = 0;
  int second = 0;
  int count = 0;
};

std::optional<Parameters> parseParameters(std::string_view bytes) {
  Parameters parameters;
  if (bytes.empty()) return parameters;
  int* number = &parameters.first;
  parameters.count = 1;
  for (const char c : bytes) {
    if (c >= '0' && c <= '9') {
      *number = std::min(*number * 10 + (c - '0'), 9999);
    } else if (c == ';' && parameters.count == 1) {
      number = &parameters.second;
      parameters.count = 2;
    } else {
      return std::nullopt;
    }
  }
  return parameters;
}

bool isPlainNumber(std::string_view bytes) {
  return !bytes.empty() &&
         std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The byte classes of a control sequence: parameters, intermediates, the final byte.
bool isIntermediateByte(char c) {
  return c >= 0x20 && c <= 0x2f;
}
bool isFinalByte(char c) {
  return c >= 0x40 && c <= 0x7e;
}
// What stands between ESC [ and the final byte: parameter bytes (0x30 to 0x3f), then
// intermediate bytes. A parameter byte after an intermediate one makes the sequence malformed
// but does not end it; terminals too skip such a sequence up to its final byte.
bool continuesControlSequence(char c) {
  return c >= 0x20 && c <= 0x3f;
}
// The ESC O forms carry at most digits and a semicolon before their letter.
bool isModifierByte(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// Which bytes may follow the introducer of `sequence` (ESC [ or ESC O) before its final byte.
KeyDecoder::BodyBytes bodyBytesOf(std::string_view sequence) {
  return sequence[1] == kSs3Introducer ? isModifierByte : continuesControlSequence;
}

// --- Matching one key at the front of the bytes. ---

struct Match {
  std::size_t length;           // bytes the key took
  std::optional<KeyPress> key;  // nothing: swallowed
  bool tailMayFollow = false;   // cut short: the rest of the sequence may still arrive
};

// Nothing when the bytes end before the key does.
using MatchResult = std::optional<Match>;

// The Esc key, typed just before the bytes that follow it.
KeyPress escapeKey() {
  return charKey(kEscape);
}

std::optional<KeyPress> csiKey(std::string_view parameterBytes, char final) {
  const auto parameters = parseParameters(parameterBytes);
  if (!parameters) return std::nullopt;
  if (parameters->count == 0) {
    if (final == 'Z') return extendedKey(kShiftTabScan);
    if (const auto arrow = rxvtArrow(final)) return pcKey(*arrow, {.shift = true});
  }
  Modifiers modifiers = xtermModifiers(parameters->second);
  if (const auto key = letterKey(final)) return pcKey(*key, modifiers);
  // rxvt ends its Ctrl forms with ^ (Ctrl) and @ (Ctrl-Shift), both final bytes, and its Shift
  // form with $ (see rxvtShiftedKey).
  if (final != '~' && final != '^' && final != '@' && final != kRxvtShift) return std::nullopt;
  const auto numbered = numberedKey(parameters->first);
  if (!numbered) return std::nullopt;
  modifiers.shift = modifiers.shift || numbered->shifted || final == kRxvtShift || final == '@';
  modifiers.ctrl = modifiers.ctrl || final == '^' || final == '@';
  return pcKey(numbered->key, modifiers);
}

std::optional<KeyPress> ss3Key(std::string_view parameterBytes, char final) {
  const auto parameters = parseParameters(parameterBytes);
  if (!parameters) return std::nullopt;
  if (const auto character = keypadCharacter(final)) return charKey(*character);
  if (const auto arrow = rxvtArrow(final)) return pcKey(*arrow, {.ctrl = true});
  // Old forms carry the modifier alone (ESC O 5 P), newer ones after a 1 (ESC O 1;5P).
  const Modifiers modifiers =
      xtermModifiers(parameters->count == 2 ? parameters->second : parameters->first);
  if (const auto key = letterKey(final)) return pcKey(*key, modifiers);
  return std::nullopt;
}

std::optional<KeyPress> linuxFunctionKey(char final) {
  if (final < 'A' || final > 'E') return std::nullopt;
  return pcKey(kFunctionKeys[final - 'A'], {});
}

// A control sequence that came whole, ESC [ `body` `final`. Sequences with intermediate bytes
// are terminals' replies and reports, never keys: they are swallowed, whatever the body holds.
std::optional<KeyPress> controlSequenceKey(std::string_view body, char final) {
  if (std::any_of(body.begin(), body.end(), isIntermediateByte)) return std::nullopt;
  return csiKey(body, final);
}

// rxvt's Shift with an editing or function key, ESC [ n $. In the standard form "$" is an
// intermediate byte, so this can only be told from a longer sequence once the bytes end there:
// the next byte cannot continue a sequence, or none comes in time.
std::optional<KeyPress> rxvtShiftedKey(std::string_view body) {
  if (body.empty() || body.back() != kRxvtShift) return std::nullopt;
  const std::string_view number = body.substr(0, body.size() - 1);
  if (!isPlainNumber(number)) return std::nullopt;
  return csiKey(number, kRxvtShift);
}

// `bytes` starts with ESC [.
MatchResult matchCsi(std::string_view bytes) {
  constexpr std::size_t body = 2;
  if (bytes.size() == body) return std::nullopt;
  if (bytes[body] == kLinuxFunction) {
    if (bytes.size() == body + 1) return std::nullopt;
    const char key = bytes[body + 1];
    // ESC [ [ already is a whole sequence in the standard form, so a control byte after it
    // is a key of its own.
    if (!isFinalByte(key) && !continuesControlSequence(key)) return Match{body + 1, std::nullopt};
    return Match{body + 2, linuxFunctionKey(key)};
  }
  if (bytes[body] == kX10Mouse) {
    if (bytes.size() < body + 1 + kX10MouseRawBytes) return std::nullopt;
    return Match{body + 1 + kX10MouseRawBytes, std::nullopt};
  }
  std::size_t at = body;
  while (at < bytes.size() && continuesControlSequence(bytes[at])) ++at;
  if (at == bytes.size()) return std::nullopt;
  const std::string_view sequenceBody = bytes.substr(body, at - body);
  if (isFinalByte(bytes[at])) {
    return Match{at + 1, controlSequenceKey(sequenceBody, bytes[at])};
  }
  // A byte that cannot stand in a sequence ends it and is read afresh. Right after ESC [ it
  // shows that no sequence began: the Esc and the [ were typed. Anything longer is dropped
  // unless it is rxvt's shifted key.
  if (at == body) return Match{1, escapeKey()};
  return Match{at, rxvtShiftedKey(sequenceBody)};
}

// rxvt's shifted key when the bytes, cut short, are one: ESC [ n $.
std::optional<KeyPress> cutShortRxvtKey(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != kCsiIntroducer) return std::nullopt;
  return rxvtShiftedKey(bytes.substr(2));
}

// `bytes` starts with ESC O.
MatchResult matchSs3(std::string_view bytes) {
  constexpr std::size_t body = 2;
  std::size_t at = body;
  while (at < bytes.size() && isModifierByte(bytes[at])) ++at;
  if (at == bytes.size()) return std::nullopt;
  if (!isFinalByte(bytes[at])) {
    if (at == body) return Match{1, escapeKey()};  // as after ESC [
    return Match{at, std::nullopt};
  }
  return Match{at + 1, ss3Key(bytes.substr(body, at - body), bytes[at])};
}

// `bytes` starts with ESC. Only ESC [ and ESC O begin the sequences of cursor, editing and
// function keys. After any other byte the Esc was a key of its own, typed just before the next
// one and read with it (typed quickly, pasted, or over a slow link), and that byte is read
// afresh: a printable character, another Esc, a control key, a UTF-8 character. Terminals send
// Alt with a key as ESC and that key's bytes too, but the same bytes come from Esc typed ahead
// of the key, which the player can type at any prompt; Alt is only told where a sequence says
// so in its modifier parameter.
MatchResult matchEscape(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[1] == kCsiIntroducer) return matchCsi(bytes);
  if (bytes[1] == kSs3Introducer) return matchSs3(bytes);
  return Match{1, escapeKey()};
}

std::optional<KeyPress> cp437Key(char32_t codePoint) {
  const auto code = cp437FromCodePoint(codePoint);
  if (!code || *code == 0) return std::nullopt;
  return charKey(*code);
}

// One UTF-8 character (see firstUtf8Character): what cannot be one is dropped.
MatchResult matchUtf8(std::string_view bytes) {
  const auto character = firstUtf8Character(bytes);
  if (!character) return std::nullopt;
  if (!character->codePoint) return Match{character->length, std::nullopt};
  return Match{character->length, cp437Key(*character->codePoint)};
}

KeyPress controlKey(std::uint8_t byte) {
  switch (byte) {
    case 0:
      return extendedKey(kCtrlAtScan);
    case kDeleteByte:
      return charKey(kBackspace);
    default:
      return charKey(byte);
  }
}

MatchResult matchKey(std::string_view bytes) {
  const std::uint8_t first = byteAt(bytes, 0);
  if (first == kEscape) return matchEscape(bytes);
  if (first >= 0x80) return matchUtf8(bytes);
  return Match{1, controlKey(first)};
}

// What a partial sequence that got no further in time stands for.
Match settleCutShort(std::string_view bytes) {
  if (byteAt(bytes, 0) != kEscape) return Match{bytes.size(), std::nullopt};  // UTF-8
  if (const auto key = cutShortRxvtKey(bytes)) return Match{bytes.size(), key};
  // A lone Esc, or Esc with a [ or an O typed after it that began no sequence in time: the [
  // or O is read afresh.
  if (bytes.size() <= 2) return Match{1, escapeKey()};
  return Match{bytes.size(), std::nullopt, true};
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Micros now, std::vector<KeyPress>& out) {
  flush(now, out);
  if (bytes.empty()) return;
  pending_.append(bytes);
  decodePending(now, out);
  pendingSince_ = now;
}

void KeyDecoder::flush(Micros now, std::vector<KeyPress>& out) {
  if (!pending_.empty() && now >= pendingSince_ + kSequenceTimeout) settlePending(out);
}

std::optional<Micros> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + kSequenceTimeout;
}

void KeyDecoder::decodePending(Micros arrivedAt, std::vector<KeyPress>& out) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (droppedTail_) {
      at = skipDroppedTail(at, arrivedAt);
      continue;
    }
    const std::string_view rest = std::string_view(pending_).substr(at);
    if (endsEnter(rest[0], arrivedAt)) {
      carriageReturnAt_.reset();
      ++at;
      continue;
    }
    // Matching no further than the limit keeps an over-long sequence's fate the same whether
    // its bytes came in one read or one by one.
    const MatchResult match = matchKey(rest.substr(0, kMaxSequenceLength));
    if (!match) {
      if (rest.size() < kMaxSequenceLength) break;
      dropOverlong(rest, arrivedAt);
      at += kMaxSequenceLength;
      continue;
    }
    if (match->key) out.push_back(*match->key);
    if (rest[0] == '\r') {
      carriageReturnAt_ = arrivedAt;
    } else {
      carriageReturnAt_.reset();
    }
    at += match->length;
  }
  pending_.erase(0, at);
}

void KeyDecoder::dropOverlong(std::string_view sequence, Micros arrivedAt) {
  droppedTail_ = DroppedTail{bodyBytesOf(sequence), arrivedAt + kSequenceTimeout};
  carriageReturnAt_.reset();
}

void KeyDecoder::settlePending(std::vector<KeyPress>& out) {
  while (!pending_.empty()) {
    const Match settled = settleCutShort(pending_);
    if (settled.key) out.push_back(*settled.key);
    carriageReturnAt_.reset();
    // The rest of a sequence cut short may still be on its way: it is skipped if it comes
    // within one more timeout.
    if (settled.tailMayFollow) {
      droppedTail_ = DroppedTail{bodyBytesOf(pending_), pendingSince_ + 2 * kSequenceTimeout};
    }
    pending_.erase(0, settled.length);
    decodePending(pendingSince_, out);
  }
}

// Telnet sends Enter as CR LF or CR NUL, and so does a terminal set to send a new line on
// Return; the second byte comes at once, in the same read or in the next one. An LF that
// comes later was typed on its own (Ctrl-J) and is the key of code 10. Deciding by time, not
// by read, keeps the keys the same however the bytes were split.
bool KeyDecoder::endsEnter(char byte, Micros arrivedAt) const {
  return (byte == '\n' || byte == '\0') && carriageReturnAt_ &&
         arrivedAt < *carriageReturnAt_ + kSequenceTimeout;
}

// Skips what is left of a dropped sequence: the bytes its form allows before the final byte,
// and that final byte. Any other byte ends the skipping and is read as usual, and so does
// whatever comes after a timeout's silence: a tail comes at once, a person types later.
std::size_t KeyDecoder::skipDroppedTail(std::size_t at, Micros arrivedAt) {
  if (arrivedAt >= droppedTail_->until) {
    droppedTail_.reset();
    return at;
  }
  for (; at < pending_.size(); ++at) {
    const char c = pending_[at];
    if (!droppedTail_->continues(c)) {
      if (isFinalByte(c)) ++at;
      droppedTail_.reset();
      return at;
    }
  }
  droppedTail_->until = arrivedAt + kSequenceTimeout;
  return at;
}

}  // namespace platform
