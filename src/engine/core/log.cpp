#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "engine/core/output_file.h"
#include "engine/core/services.h"
#include "platform/log.h"

namespace br {

namespace {
struct LogState {
  std::mutex mutex;
  int fd = -1;
  std::string path;
  bool regular = false;  // a plain file, which is rotated; a device or pipe is written as it is
  bool own = false;      // the data directory's own log: a link there is replaced, never followed
  uint64_t size = 0;
  bool toStderr = true;
  std::deque<std::string> history;
};
LogState& State() {
  static LogState s;
  return s;
}
// The file's descriptor as a crash handler may read it: without a lock.
std::atomic<int> g_crashFd{-1};

void CloseFile(LogState& s) {
  g_crashFd = -1;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

// Opens s.path for appending; a plain file at the size limit (or any, when `moveAside`: the next
// line would take it past the limit) first becomes "<path>.1".
bool OpenFile(LogState& s, std::string* error, bool moveAside = false) {
  struct stat st {};
  // A link put where the game keeps its own log would have the game append to whatever it
  // points at: the link goes, as the preferences replace theirs, and a file of the game's own
  // takes its place (O_NOFOLLOW: one put back meanwhile is refused, not followed).
  if (s.own && ::lstat(s.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(s.path.c_str());
  if (::stat(s.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (moveAside || static_cast<uint64_t>(st.st_size) >= kLogFileLimit))
    std::rename(s.path.c_str(), (s.path + ".1").c_str());
  s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (s.own ? O_NOFOLLOW : 0), 0644);
  if (s.fd < 0) {
    if (error) *error = "cannot open the log file \"" + s.path + "\": " + std::strerror(errno);
    return false;
  }
  g_crashFd = s.fd;
  s.regular = ::fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode);
  s.size = s.regular ? static_cast<uint64_t>(st.st_size) : 0;
  return true;
}

void WriteFileLine(LogState& s, std::string_view line) {
  if (s.fd < 0) return;
  std::string text(line);
  text += '\n';
  if (s.regular && s.size + text.size() > kLogFileLimit && s.size > 0) {
    // A long run keeps one previous file, as a new run does.
    CloseFile(s);
    if (!OpenFile(s, nullptr, true)) {
      ReportOutputFailure("cannot write the log file \"" + s.path + "\": " + std::strerror(errno));
      return;
    }
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(s.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Said once: the log goes on to stderr and into the history only.
      ReportOutputFailure("cannot write the log file \"" + s.path + "\": " + std::strerror(n < 0 ? errno : ENOSPC));
      CloseFile(s);
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  s.size += text.size();
}
}  // namespace

void Log(std::string_view line) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  WriteFileLine(s, line);
  s.history.emplace_back(line);
  if (s.history.size() > 10000) s.history.pop_front();
}

bool SetLogFile(const std::string& path, std::string* error, bool own) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  CloseFile(s);
  s.path = path;
  s.own = own;
  if (path.empty()) return true;
  return OpenFile(s, error);
}

int LogFileDescriptor() { return g_crashFd.load(std::memory_order_relaxed); }

void SetLogToStderr(bool on) {
  std::lock_guard lock(State().mutex);
  State().toStderr = on;
}

std::vector<std::string> LogHistory() {
  std::lock_guard lock(State().mutex);
  return {State().history.begin(), State().history.end()};
}

void ClearLogHistory() {
  std::lock_guard lock(State().mutex);
  State().history.clear();
}

}  // namespace br
