// Turns the bytes a terminal sends for its keys into the keys of the PC keyboard.
//
// Pure: bytes and the time they arrived go in, KeyPress values come out. Ordinary characters
// give their code page 437 code (UTF-8 is decoded, characters the code page lacks are
// dropped), control keys their control code (CR is Enter, 13; LF is Ctrl-J, 10, unless it
// comes at once after a CR, which some terminals send together for Enter), and the terminal's
// escape sequences for cursor, editing and function keys the extended key (code 0) with the
// scan code the PC keyboard reports, modifiers and Alt included where the PC has such a key. A
// sequence the decoder does not know is swallowed whole and gives no key, so none of its bytes can
// pass for typed characters.
//
// A lone Esc cannot be told from the start of a sequence until a little time has passed
// without a follow-up byte; the same holds for a sequence or character cut short between two
// reads. Such bytes wait in the decoder until more bytes come or until deadline(), when
// flush() settles them. The rest of a sequence dropped that way, or dropped for being longer
// than any key's, is skipped if it follows without a pause.
//
// Only ESC [ and ESC O begin a sequence. Esc followed by any other byte is the Esc key and then
// the key of what follows, whether the bytes came in one read or apart: a player may type Esc
// and the next key quickly, or over a slow link, and both reach the program together. Alt is
// therefore read only where a sequence carries it as a modifier.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/machine.h"

namespace platform {

using console::KeyPress;
using console::Micros;

class KeyDecoder {
 public:
  // Tells the bytes that may stand in a sequence's body, before its final byte.
  using BodyBytes = bool (*)(char);

  // How long a partial sequence waits for its next byte: longer than any pause inside one
  // key's sequence on a local or networked terminal, shorter than a person needs for a second
  // key.
  static constexpr Micros kSequenceTimeout{std::chrono::milliseconds(30)};

  // Decodes `bytes`, read at `now`, appending the finished keys to `out` in typing order. A
  // partial sequence held from before whose deadline has passed is settled first.
  void feed(std::string_view bytes, Micros now, std::vector<KeyPress>& out);

  // Settles a partial sequence whose deadline has come by `now`: a lone Esc becomes the Esc
  // key, anything else cut short is dropped. Does nothing before the deadline.
  void flush(Micros now, std::vector<KeyPress>& out);

  // When a partial sequence waits: the time at which flush() will settle it.
  std::optional<Micros> deadline() const;

 private:
  // `arrivedAt`: when the bytes now pending were read.
  void decodePending(Micros arrivedAt, std::vector<KeyPress>& out);
  void settlePending(std::vector<KeyPress>& out);
  bool endsEnter(char byte, Micros arrivedAt) const;
  void dropOverlong(std::string_view sequence, Micros arrivedAt);
  std::size_t skipDroppedTail(std::size_t at, Micros arrivedAt);

  // The rest of a dropped sequence, which may still arrive.
  struct DroppedTail {
    BodyBytes continues;  // what its form allows before the final byte
    Micros until;         // a byte read this late or later was typed anew
  };

  std::string pending_;                     // bytes of an unfinished sequence or character
  Micros pendingSince_{0};                  // when its last byte arrived
  std::optional<Micros> carriageReturnAt_;  // when the last key, an Enter sent as CR, came
  std::optional<DroppedTail> droppedTail_;
};

}  // namespace platform
