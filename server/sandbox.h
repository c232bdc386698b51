// A program run on input from anyone (the game replaying an uploaded recording), in a child process
// that can cost the service at most what its limits allow: CPU seconds, memory, a wall-clock
// deadline, a bounded output, no network, nothing writable but its own folder, an empty
// environment and no descriptor of the service's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace leaderboard {

struct SandboxLimits {
  int cpuSeconds = 60;                    ///< RLIMIT_CPU: past it the child gets SIGXCPU, then SIGKILL
  uint64_t memoryBytes = 2ull << 30;      ///< RLIMIT_AS (0: none, as under AddressSanitizer's shadow)
  uint64_t fileBytes = 64ull << 20;       ///< RLIMIT_FSIZE: the largest file it may write
  std::chrono::milliseconds wall{120000}; ///< killed when it runs longer
  size_t outputBytes = 256 * 1024;        ///< stdout and stderr each; more is a flood and kills it
};

struct SandboxResult {
  bool started = false;   ///< false: the child could not be made (`error` says why)
  std::string error;
  int exitCode = -1;      ///< when it exited
  int signal = 0;         ///< when a signal ended it
  bool timedOut = false;  ///< killed at the wall-clock deadline
  bool flooded = false;   ///< killed for writing more than `outputBytes`
  bool cancelled = false; ///< killed because `cancel` was set
  std::string out, err;   ///< what it wrote, up to the cap
  double cpuSeconds = 0;  ///< user and system time it used
  long maxRssKb = 0;      ///< its peak resident memory
};

/// Runs `argv` (argv[0] the program's path) with `workDir` as its current and only writable folder.
/// Safe to call from several threads at once. Setting `cancel` kills the child within a tenth of a
/// second.
SandboxResult RunSandboxed(const std::vector<std::string>& argv, const std::string& workDir,
                           const SandboxLimits& limits, const std::atomic<bool>* cancel = nullptr);

/// Which of the limits hold on this machine, and which could not be had and why, in one line (for
/// the log at start). Tries them once in a throw-away child.
std::string SandboxSummary();

}  // namespace leaderboard
