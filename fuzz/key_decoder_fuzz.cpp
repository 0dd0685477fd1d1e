// The key decoder over arbitrary byte streams with arbitrary pauses, mixed with well-formed
// escape sequences. Properties:
// - every key is a valid KeyPress: an extended key (code 0) carries a PC scan code;
// - the keys do not depend on how the bytes were split between reads: one decoder gets each
//   chunk whole, a second one byte per read at the same time, and both give the same keys;
// - a complete control sequence (ESC [ or ESC O, parameters, intermediates, final byte) that
//   arrives in one piece after a pause gives at most one key, and for ESC [ only an extended
//   key: none of its parameter bytes comes out as a typed character;
// - a lone Esc followed by a pause is the Esc key; a settled decoder has no deadline left;
// - Esc typed ahead of another key, in one read with it, is the Esc key, and then what a fresh
//   decoder gives for the rest alone, unless the rest begins with the [ or O of a sequence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

using console::KeyPress;
using console::Micros;
using platform::KeyDecoder;

constexpr std::uint8_t kHighestScanCode = 166;
constexpr Micros kSettleTime = KeyDecoder::kSequenceTimeout + Micros(1);

std::string describe(const std::vector<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    text += "{" + std::to_string(key.code) + "," + std::to_string(key.scanCode) + "}";
  }
  return text;
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
  }
  return text;
}

// One step of the input: bytes read at once, or a pause.
struct Step {
  enum Kind { bytes, pause, sequence, loneEsc, escTypedAhead } kind;
  std::string data;  // bytes, sequence, escTypedAhead (without its Esc)
  Micros length{0};  // pause
  bool csi = false;  // sequence: ESC [ rather than ESC O
};

std::string bytesInRange(FuzzedDataProvider& data, std::size_t maxCount, char lowest,
                         char highest) {
  std::string bytes;
  const auto count = data.ConsumeIntegralInRange<std::size_t>(0, maxCount);
  for (std::size_t i = 0; i < count; ++i) bytes += data.ConsumeIntegralInRange(lowest, highest);
  return bytes;
}

std::string bytesFrom(FuzzedDataProvider& data, std::size_t maxCount, std::string_view set) {
  std::string bytes;
  const auto count = data.ConsumeIntegralInRange<std::size_t>(0, maxCount);
  for (std::size_t i = 0; i < count; ++i) {
    bytes += set[data.ConsumeIntegralInRange<std::size_t>(0, set.size() - 1)];
  }
  return bytes;
}

// ESC [ with parameter bytes and intermediate bytes, or ESC O with the digits and semicolon of
// the modifier forms; then a final byte.
std::string controlSequence(FuzzedDataProvider& data, bool csi) {
  std::string sequence = csi ? "\x1b[" : "\x1bO";
  sequence += csi ? bytesInRange(data, 8, 0x30, 0x3f) : bytesFrom(data, 3, "0123456789;");
  if (csi) sequence += bytesInRange(data, 2, 0x20, 0x2f);
  sequence += data.ConsumeIntegralInRange<char>(0x40, 0x7e);
  return sequence;
}

// What may follow an Esc typed ahead: a key's sequence, or a few bytes of any kind except the
// [ and O that make the Esc begin a sequence.
std::string keyAfterEsc(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return controlSequence(data, data.ConsumeBool());
  std::string bytes = data.ConsumeBytesAsString(data.ConsumeIntegralInRange(1, 4));
  if (bytes.empty() || bytes[0] == '[' || bytes[0] == 'O') bytes.insert(0, "\x1b");
  return bytes;
}

std::vector<Step> readSteps(FuzzedDataProvider& data) {
  std::vector<Step> steps;
  while (data.remaining_bytes() > 0) {
    switch (data.ConsumeIntegralInRange(0, 4)) {
      case 0:  // whatever a terminal, a paste or line noise may send
        steps.push_back(
            {Step::bytes, data.ConsumeBytesAsString(data.ConsumeIntegralInRange(1, 24))});
        break;
      case 1:  // a pause, short or past the sequence timeout
        steps.push_back({Step::pause, {}, Micros(data.ConsumeIntegralInRange(0, 40'000))});
        break;
      case 2:
      case 3: {
        const bool csi = data.ConsumeBool();
        steps.push_back({Step::sequence, controlSequence(data, csi), {}, csi});
        break;
      }
      default:
        if (data.ConsumeBool()) {
          steps.push_back({Step::loneEsc, "\x1b"});
        } else {
          steps.push_back({Step::escTypedAhead, keyAfterEsc(data)});
        }
        break;
    }
  }
  return steps;
}

// Two decoders fed the same bytes at the same times: one chunk per read, one byte per read.
class Pair {
 public:
  void feed(const std::string& bytes) {
    whole_.feed(bytes, now_, wholeKeys_);
    for (const char byte : bytes) split_.feed(std::string_view(&byte, 1), now_, splitKeys_);
    check();
  }
  void wait(Micros pause) {
    now_ += pause;
    whole_.flush(now_, wholeKeys_);
    split_.flush(now_, splitKeys_);
    check();
    for (const KeyDecoder* decoder : {&whole_, &split_}) {
      const auto deadline = decoder->deadline();
      FUZZ_CHECK(!deadline || *deadline > now_, "a flush left a deadline that has passed");
    }
  }
  std::size_t keyCount() const { return wholeKeys_.size(); }
  const std::vector<KeyPress>& keys() const { return wholeKeys_; }

 private:
  void check() {
    for (const std::vector<KeyPress>* keys : {&wholeKeys_, &splitKeys_}) {
      for (const KeyPress& key : *keys) {
        FUZZ_CHECK(key.code != 0 || (key.scanCode != 0 && key.scanCode <= kHighestScanCode),
                   "an extended key has the scan code %u", key.scanCode);
      }
    }
    FUZZ_CHECK(wholeKeys_ == splitKeys_, "whole reads gave %s, byte reads %s",
               describe(wholeKeys_).c_str(), describe(splitKeys_).c_str());
  }

  KeyDecoder whole_;
  KeyDecoder split_;
  std::vector<KeyPress> wholeKeys_;
  std::vector<KeyPress> splitKeys_;
  Micros now_{1'000'000};
};

void checkSequenceKeys(const Pair& pair, std::size_t from, const Step& step) {
  const std::size_t count = pair.keyCount() - from;
  const std::string shown = printable(step.data);
  FUZZ_CHECK(count <= 1, "the sequence %s gave %zu keys: %s", shown.c_str(), count,
             describe(pair.keys()).c_str());
  if (step.csi && count == 1) {
    FUZZ_CHECK(pair.keys()[from].code == 0, "the sequence %s gave the character key %u",
               shown.c_str(), pair.keys()[from].code);
  }
}

// `keys` are the Esc and then what `rest` gives on its own.
void checkEscTypedAhead(const std::vector<KeyPress>& keys, const std::string& rest) {
  KeyDecoder fresh;
  std::vector<KeyPress> expected{console::charKey(27)};
  fresh.feed(rest, Micros(0), expected);
  fresh.flush(kSettleTime, expected);
  FUZZ_CHECK(keys == expected, "Esc then %s gave %s, not %s", printable(rest).c_str(),
             describe(keys).c_str(), describe(expected).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::vector<Step> steps = readSteps(data);
  Pair pair;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::bytes:
        pair.feed(step.data);
        break;
      case Step::pause:
        pair.wait(step.length);
        break;
      case Step::sequence:
      case Step::loneEsc: {
        pair.wait(kSettleTime);
        const std::size_t from = pair.keyCount();
        pair.feed(step.data);
        pair.wait(kSettleTime);
        if (step.kind == Step::sequence) {
          checkSequenceKeys(pair, from, step);
        } else {
          FUZZ_CHECK(pair.keyCount() == from + 1 && pair.keys()[from] == console::charKey(27),
                     "a lone Esc gave %s", describe(pair.keys()).c_str());
        }
        break;
      }
      case Step::escTypedAhead: {
        pair.wait(kSettleTime);
        const std::size_t from = pair.keyCount();
        pair.feed("\x1b" + step.data);
        pair.wait(kSettleTime);
        checkEscTypedAhead(
            {pair.keys().begin() + static_cast<std::ptrdiff_t>(from), pair.keys().end()},
            step.data);
        break;
      }
    }
  }
  pair.wait(kSettleTime);
  return 0;
}
