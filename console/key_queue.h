// The queue of keys typed and not yet taken: the PC's keyboard buffer, with its room.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "console/keys.h"

namespace console {

// Keys in typing order, at most kCapacity of them. A key typed while the queue is full is
// dropped, as the PC's keyboard dropped it, so that a held key or a paste costs the player a
// moment and never the memory or the hours its whole length would. Nothing sounds for a
// dropped key: the game's only sounds are its two warnings, and a paste would turn a beep per
// key into one long noise.
class KeyQueue {
 public:
  // The keys the PC's keyboard buffer held: 16 slots, one always left free.
  static constexpr std::size_t kCapacity = 15;

  KeyQueue() = default;
  // For tests: the queue after typing `keys` (those past the room dropped).
  KeyQueue(std::initializer_list<KeyPress> keys) {
    for (const KeyPress key : keys) push(key);
  }

  // Adds `key` after the others. When the queue is full the key is dropped and push returns
  // false.
  bool push(KeyPress key) {
    if (full()) return false;
    keys_[(first_ + count_) % kCapacity] = key;
    ++count_;
    return true;
  }

  // The oldest key; the queue must not be empty.
  KeyPress front() const { return keys_[first_]; }
  // Removes the oldest key; the queue must not be empty.
  void pop() {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }

  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kCapacity; }
  std::size_t size() const { return count_; }
  // The key `index` places after the oldest; index below size().
  KeyPress operator[](std::size_t index) const { return keys_[(first_ + index) % kCapacity]; }

  friend bool operator==(const KeyQueue& a, const KeyQueue& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::array<KeyPress, kCapacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace console
