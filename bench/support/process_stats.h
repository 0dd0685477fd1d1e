// Readings of another running process from /proc: the CPU time it has used and its peak
// memory. Each returns nothing when the process (or the file) is gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One reading of the CPU time used by every thread of a process.
struct CpuReading {
  // The sum of the on-CPU time of the threads alive at the reading (each thread's
  // schedstat), in nanoseconds; exact, but it forgets threads that have ended.
  std::uint64_t liveThreadNanos = 0;
  // The threads alive at the reading, in ascending order: a thread that ended or began
  // between two readings makes the first figure useless for comparing them.
  std::vector<pid_t> threadIds;
  // The times the threads alive at the reading gave up the CPU, willingly (to sleep) or not:
  // about the number of times the process woke up.
  std::uint64_t liveThreadSwitches = 0;
  // utime + stime of the whole process, ended threads included, in nanoseconds; counted in
  // clock ticks (10 ms each, as a rule).
  std::uint64_t processNanos = 0;
};

std::optional<CpuReading> readCpu(pid_t pid);

// The CPU time used between two readings, in nanoseconds: the exact per-thread figure when
// the same threads were alive at both, the tick-counted one otherwise.
std::uint64_t cpuNanosBetween(const CpuReading& before, const CpuReading& after);
// The context switches between two readings; nothing unless the same threads were alive at
// both.
std::optional<std::uint64_t> switchesBetween(const CpuReading& before, const CpuReading& after);

// The process's peak resident memory (VmHWM) in KiB.
std::optional<long> peakResidentKib(pid_t pid);

// The threads the process has now; 0 when it is gone.
std::size_t threadCount(pid_t pid);

// The file names of the shared objects mapped into the process, sorted, each once.
std::vector<std::string> sharedLibraries(pid_t pid);

}  // namespace bench
