// A deadline for a step that a library may wait in without end (a window system that never
// answers), which the program must not sit in unseen: unless it is called off in time, the
// process says why and ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class ExitDeadline {
 public:
  // From now on, once `after` has passed with the process waiting, writes `message` (a whole
  // line) to standard error and ends the process with `status` at once, from a thread of its
  // own that takes none of the process's signals, whatever the other threads are doing. A
  // process still at work when `after` has passed, or one on a machine so busy that tasks
  // wait for a CPU, is given more time, a quarter of `after` at a time, until it only waits;
  // ten times `after` is the end all the same.
  ExitDeadline(std::chrono::milliseconds after, std::string message, int status);
  // Calls the deadline off (if it has not passed).
  ~ExitDeadline();
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;

 private:
  void watch(std::chrono::steady_clock::time_point start, std::chrono::milliseconds after);

  const std::string message_;
  const int status_;
  std::mutex mutex_;
  std::condition_variable calledOff_;
  bool over_ = false;
  std::thread watcher_;
};

}  // namespace platform
