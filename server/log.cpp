/*
 * Formats a message as one UTC-stamped line and passes it straight to the stderr descriptor,
 * without stdio buffering. The caller is not told when writing fails: the rest of the line is
 * dropped.
 */
#include "log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace leaderboard {

void LogLine(std::string_view text) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills the caller's own struct, while gmtime would share one static buffer between
  // threads.
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  std::string line = stamp;
  line += text;
  line += '\n';
  // One write(2) per line: the kernel keeps it whole against other writers of the same stream.
  const char* data = line.data();
  size_t left = line.size();
  // The loop continues after a partial write, from the first byte not yet taken.
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace leaderboard
