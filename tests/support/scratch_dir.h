// Scratch folders of test and fuzz processes, "PREFIX-PID-N" under the temporary folder. Whoever
// makes one removes it when done; a process that dies first (a crash, a sanitizer's abort, a kill
// on a time-out) cannot, so making the first folder of a prefix in a process also removes the
// folders of that prefix left by processes that are gone. Header-only: the fuzz programs use it
// without the test support library.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace br::test {

/// The process id in NAME when NAME is "PREFIX-PID-…"; 0 when it is not.
inline pid_t ScratchOwner(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
    return 0;
  const char* begin = name.data() + prefix.size() + 1;
  const char* end = name.data() + name.size();
  long long pid = 0;
  auto [p, ec] = std::from_chars(begin, end, pid);
  if (ec != std::errc() || p == begin || p == end || *p != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

/// Removes the PREFIX folders under `base` whose process no longer runs.
inline void RemoveScratchOfGoneProcesses(const std::filesystem::path& base, const std::string& prefix) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    pid_t pid = ScratchOwner(it->path().filename().string(), prefix);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running, or not ours to ask about
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

/// A new empty folder "PREFIX-PID-N" under the temporary folder ($TMPDIR, else /tmp).
inline std::filesystem::path MakeScratchDir(const std::string& prefix) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  {
    std::lock_guard lock(mutex);
    if (swept.insert(prefix).second) RemoveScratchOfGoneProcesses(base, prefix);
  }
  for (;;) {
    std::filesystem::path dir =
        base / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    if (std::filesystem::create_directory(dir, ec)) return dir;
    if (ec) throw std::filesystem::filesystem_error("cannot make a scratch folder", dir, ec);
  }
}

}  // namespace br::test
