// Keeps the signals sent to the whole process away from the threads the audio code starts.
#pragma once

#include <signal.h>

namespace platform {

// While alive, the calling thread blocks every signal that is sent to the whole process.
// Threads started meanwhile inherit the mask, so those signals (the terminal's hand-back on
// termination, the resize note) reach the game's own threads. Faults, which are sent to the
// thread that caused them, stay deliverable.
class ProcessSignalsBlocked {
 public:
  ProcessSignalsBlocked();
  ~ProcessSignalsBlocked();
  ProcessSignalsBlocked(const ProcessSignalsBlocked&) = delete;
  ProcessSignalsBlocked& operator=(const ProcessSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
