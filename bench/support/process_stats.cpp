/*
 * Turns the text files under /proc/<pid> into numbers, and pairs of readings into differences. A
 * caller takes one reading before and one after the span it measures, then passes both, in that
 * order, to the difference functions. Those prefer the per-thread sums, which compare only if both
 * readings list the same thread ids. No state is kept between calls.
 */
#include "support/process_stats.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace bench {

namespace {

std::string procPath(pid_t pid, const std::string& rest) {
  return "/proc/" + std::to_string(pid) + "/" + rest;
}

// Fields 14 and 15 of /proc/<pid>/stat, counted after the command name, which is in
// parentheses and may itself hold blanks.
std::optional<std::uint64_t> processTicks(pid_t pid) {
  std::ifstream file(procPath(pid, "stat"));
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The last parenthesis is sought because the name may contain one too: in "42 (a) b) S 1" the
  // fields start at "S", two characters after it.
  const auto nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(nameEnd + 2));
  std::string field;
  // After the name: state (field 3) up to cmajflt (field 13), then utime and stime.
  for (int i = 3; i <= 13; ++i) fields >> field;
  std::uint64_t user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return user + system;
}

// voluntary_ctxt_switches + nonvoluntary_ctxt_switches of one thread.
std::uint64_t contextSwitches(const std::filesystem::path& task) {
  std::ifstream status(task / "status");
  std::string line;
  std::uint64_t switches = 0;
  while (std::getline(status, line)) {
    const auto colon = line.find(':');
    // The whole key up to the colon is compared, so the nonvoluntary line cannot match here.
    if (colon != std::string::npos && line.compare(0, colon, "voluntary_ctxt_switches") == 0) {
      switches += std::stoull(line.substr(colon + 1));
    } else if (colon != std::string::npos &&
               line.compare(0, colon, "nonvoluntary_ctxt_switches") == 0) {
      switches += std::stoull(line.substr(colon + 1));
    }
  }
  return switches;
}

// Compares element by element, so it relies on readCpu sorting the ids. Two readings without
// threads do not count as the same.
bool sameThreads(const CpuReading& before, const CpuReading& after) {
  return !before.threadIds.empty() && before.threadIds == after.threadIds;
}

}  // namespace

std::optional<CpuReading> readCpu(pid_t pid) {
  CpuReading reading;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(procPath(pid, "task"), error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    std::uint64_t onCpu = 0;
    // A thread whose schedstat can't be read is left out of the sum and the ids alike, so both
    // describe the same threads.
    if (schedstat >> onCpu) {
      reading.liveThreadNanos += onCpu;
      reading.threadIds.push_back(std::stoi(task.path().filename().string()));
      reading.liveThreadSwitches += contextSwitches(task.path());
    }
  }
  if (error) return std::nullopt;
  std::sort(reading.threadIds.begin(), reading.threadIds.end());
  const auto ticks = processTicks(pid);
  if (!ticks) return std::nullopt;
  // Nanoseconds per tick come first: at 100 ticks a second, 250 ticks give 250 * 10,000,000 = 2.5
  // s.
  reading.processNanos =
      *ticks * (1'000'000'000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)));
  return reading;
}

std::uint64_t cpuNanosBetween(const CpuReading& before, const CpuReading& after) {
  // The second test keeps the unsigned subtraction from wrapping if the sum went down.
  if (sameThreads(before, after) && after.liveThreadNanos >= before.liveThreadNanos) {
    return after.liveThreadNanos - before.liveThreadNanos;
  }
  return after.processNanos - before.processNanos;
}

std::optional<std::uint64_t> switchesBetween(const CpuReading& before, const CpuReading& after) {
  if (!sameThreads(before, after) || after.liveThreadSwitches < before.liveThreadSwitches)
    return {};
  return after.liveThreadSwitches - before.liveThreadSwitches;
}

std::optional<long> peakResidentKib(pid_t pid) {
  std::ifstream status(procPath(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    // A match at position 0 means the line starts with the key; stol skips the blanks and stops
    // before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

std::size_t threadCount(pid_t pid) {
  const auto reading = readCpu(pid);
  return reading ? reading->threadIds.size() : 0;
}

std::vector<std::string> sharedLibraries(pid_t pid) {
  std::ifstream maps(procPath(pid, "maps"));
  // A library is usually mapped in several pieces, one line each; the set merges and sorts them.
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find(".so") != std::string::npos) names.insert(name);
  }
  return {names.begin(), names.end()};
}

}  // namespace bench
