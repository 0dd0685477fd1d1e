// Keeps what audio libraries print off the terminal that shows the game.
#pragma once

namespace platform {

// While alive, the standard error goes to /dev/null: audio libraries report their probing of
// devices and servers there.
class StandardErrorSilenced {
 public:
  StandardErrorSilenced();
  ~StandardErrorSilenced();
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace platform
