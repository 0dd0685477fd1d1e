#include "console/tone_player.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "console/tone_queue.h"

namespace console {

namespace {

constexpr int kHighestOctave = 6;
constexpr int kLongestNoteLength = 64;  // a sixty-fourth
constexpr int kSlowestTempo = 32;
constexpr int kFastestTempo = 255;
constexpr int kHighestNoteNumber = 84;  // B of octave 6
constexpr int kNotesPerOctave = 12;
// Ticks in 240 seconds: a whole note at one quarter a minute.
constexpr int kWholeNoteTicksAtTempo1 = 139825;
constexpr std::uint32_t kLargestNumber = 65535;

constexpr int kNormalShift = 3;    // 7/8 sounds
constexpr int kLegatoShift = 16;   // all sounds
constexpr int kStaccatoShift = 1;  // the larger half sounds

// Pitch table index of the letters A to G.
constexpr std::array<int, 7> kLetterIndex = {9, 11, 0, 2, 4, 5, 7};

// Letters fold to upper case by the ASCII rule alone: other codes stay what they are whatever
// the locale says.
char foldToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// One pass over one music string.
class MusicReader {
 public:
  MusicReader(std::string_view music, ToneSettings& settings, ToneQueue& queue, const Where& where,
              const std::function<void()>& firstNoteQueued)
      : music_(music),
        settings_(settings),
        queue_(queue),
        where_(where),
        firstNoteQueued_(firstNoteQueued) {}

  void readAll() {
    for (skipBlanks(); !atEnd(); skipBlanks()) readCommand(foldToUpper(take()));
  }

 private:
  [[noreturn]] void fault() const { raiseRunError(kIllegalFunctionCall, where_); }

  bool atEnd() const { return position_ == music_.size(); }
  char peek() const { return music_[position_]; }
  char take() { return music_[position_++]; }

  // Blanks, tabs and line feeds are passed over before every command and every argument.
  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n')) ++position_;
  }

  bool takeIf(char wanted) {
    skipBlanks();
    if (atEnd() || peek() != wanted) return false;
    ++position_;
    return true;
  }

  void readCommand(char command) {
    switch (command) {
      case ',':
      case ';':
        return;
      case '<':
        if (settings_.octave > 0) --settings_.octave;
        return;
      case '>':
        if (settings_.octave < kHighestOctave) ++settings_.octave;
        return;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        return readNote(command);
      case 'N':
        return readNoteNumber();
      case 'P':
        return queueLength(kSilenceDivisor, readLength());
      case 'O':
        settings_.octave = static_cast<int>(requiredNumber(0, kHighestOctave));
        return;
      case 'L':
        settings_.noteLength = static_cast<int>(requiredNumber(1, kLongestNoteLength));
        return;
      case 'T':
        settings_.tempo = static_cast<int>(requiredNumber(kSlowestTempo, kFastestTempo));
        settings_.wholeNoteTicks = kWholeNoteTicksAtTempo1 / settings_.tempo;
        return;
      case 'M':
        return readMode();
      default:
        // Digits out of place, letters without a command, other punctuation, and "X", whose
        // variable reference no string of this program can hold.
        fault();
    }
  }

  void readNote(char letter) {
    int index = kLetterIndex[static_cast<std::size_t>(letter - 'A')];
    if (takeIf('#') || takeIf('+')) {
      if (letter == 'E' || letter == 'B') fault();
      ++index;
    } else if (takeIf('-')) {
      if (letter == 'C' || letter == 'F') fault();
      --index;
    }
    const auto divisor =
        static_cast<std::uint16_t>(pitchTable[static_cast<std::size_t>(index)] >> settings_.octave);
    queueLength(divisor, readLength());
  }

  void readNoteNumber() {
    const std::uint32_t number = requiredNumber(0, kHighestNoteNumber);
    std::uint16_t divisor = kSilenceDivisor;
    if (number > 0) {
      const std::uint32_t note = number - 1;
      divisor = static_cast<std::uint16_t>(pitchTable[note % kNotesPerOctave] >>
                                           (note / kNotesPerOctave));
    }
    queueLength(divisor, defaultLength());
  }

  void readMode() {
    // The letter must follow the M at once: no blanks between them.
    if (atEnd()) fault();
    switch (foldToUpper(take())) {
      case 'N':
        settings_.articulationShift = kNormalShift;
        return;
      case 'L':
        settings_.articulationShift = kLegatoShift;
        return;
      case 'S':
        settings_.articulationShift = kStaccatoShift;
        return;
      case 'F':
        settings_.playInBackground = false;
        return;
      case 'B':
        settings_.playInBackground = true;
        return;
      default:
        fault();
    }
  }

  // The optional length after a note letter or P, in ticks: the whole note divided by the
  // given fraction or by the default one.
  std::uint32_t readLength() {
    const std::optional<std::uint32_t> fraction = readNumber();
    if (!fraction) return defaultLength();
    if (*fraction == 0 || *fraction > kLongestNoteLength) fault();
    return static_cast<std::uint32_t>(settings_.wholeNoteTicks) / *fraction;
  }

  std::uint32_t defaultLength() const {
    return static_cast<std::uint32_t>(settings_.wholeNoteTicks / settings_.noteLength);
  }

  std::uint32_t requiredNumber(std::uint32_t lowest, std::uint32_t highest) {
    const std::optional<std::uint32_t> number = readNumber();
    if (!number || *number < lowest || *number > highest) fault();
    return *number;
  }

  // Unsigned decimal digits up to 65535. Nothing when no digit stands here, and nothing when
  // the number overflows: then the digits up to the one that overflowed are used up and the
  // rest are left to be read as commands.
  std::optional<std::uint32_t> readNumber() {
    skipBlanks();
    if (atEnd()) return std::nullopt;
    // "=" brings a numeric variable reference, which no string of this program can hold.
    if (peek() == '=') fault();
    if (!isDigit(peek())) return std::nullopt;
    std::uint32_t value = 0;
    while (!atEnd() && isDigit(peek())) {
      value = value * 10 + static_cast<std::uint32_t>(take() - '0');
      if (value > kLargestNumber) return std::nullopt;
    }
    return value;
  }

  // Lengthens by the dots that follow: each adds half of what the one before it added.
  std::uint32_t withDots(std::uint32_t ticks) {
    std::uint32_t addition = ticks;
    while (takeIf('.')) {
      addition /= 2;
      ticks += addition;
    }
    return ticks;
  }

  void queueLength(std::uint16_t divisor, std::uint32_t ticks) {
    ticks = withDots(ticks);
    const auto silentTicks = static_cast<std::uint16_t>(ticks >> settings_.articulationShift);
    queue_.queueTone(divisor, ticks - silentTicks, silentTicks, where_);
    if (divisor > kSilenceDivisor && !noteQueued_) {
      noteQueued_ = true;
      if (firstNoteQueued_) firstNoteQueued_();
    }
  }

  std::string_view music_;
  std::size_t position_ = 0;
  ToneSettings& settings_;
  ToneQueue& queue_;
  const Where& where_;
  const std::function<void()>& firstNoteQueued_;
  bool noteQueued_ = false;
};

}  // namespace

void TonePlayer::playTune(std::string_view music, const Where& where,
                          const std::function<void()>& firstNoteQueued) {
  MusicReader(music, settings_, queue_, where, firstNoteQueued).readAll();
  if (!settings_.playInBackground) queue_.waitForegroundDone();
}

}  // namespace console
