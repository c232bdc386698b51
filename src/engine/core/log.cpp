#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>

#include "engine/core/services.h"
#include "platform/log.h"

namespace br {

namespace {
struct LogState {
  std::mutex mutex;
  std::ofstream file;
  bool toStderr = true;
  std::deque<std::string> history;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

void Log(std::string_view line) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  if (s.file.is_open()) {
    s.file << line << '\n';
    s.file.flush();
  }
  s.history.emplace_back(line);
  if (s.history.size() > 10000) s.history.pop_front();
}

void SetLogFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file.is_open()) s.file.close();
  if (!path.empty()) s.file.open(path, std::ios::app);
}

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
