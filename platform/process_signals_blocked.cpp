/*
 * Masks signals on the constructing thread and restores the saved mask on destruction.
 */
#include "platform/process_signals_blocked.h"

#include <pthread.h>

#include <initializer_list>

namespace platform {

ProcessSignalsBlocked::ProcessSignalsBlocked() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

ProcessSignalsBlocked::~ProcessSignalsBlocked() {
  // pthread_sigmask acts on the calling thread, so destroy the object on the thread that
  // constructed it.
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
