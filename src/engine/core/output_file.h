// Files a run writes as its results (screenshot, recorded audio). Each is written beside its
// target under a temporary name and renamed over it only when whole, so a full disk or a run cut
// short never leaves a partial file under the real name. A failure is kept for the end of the
// run, which says it in one line on stderr and exits with code 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace br {

/// An output file being written. Nothing appears under the target's name until `Commit`.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates the temporary file beside `path`. False (and `Error()` says why, naming the path)
  /// when the folder is missing or unwritable, or `path` is something other than a regular file.
  bool Open(const std::string& path);
  /// Appends bytes; after the first failure every later call fails too.
  bool Write(const void* data, size_t size);
  /// Overwrites bytes already written (a header whose sizes are known at the end).
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  /// Flushes to the disk and renames over the target. False when anything failed; the temporary
  /// file is then removed and the target left as it was.
  bool Commit();
  /// Removes the temporary file without touching the target.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return !error_.empty(); }
  /// What went wrong, naming the target ("cannot write \"shot.png\": No space left on device").
  const std::string& Error() const { return error_; }

 private:
  void Fail(const char* doing, int err);
  /// Every byte, at the end of what was written or from `offset`.
  bool WriteBytes(const void* data, size_t size, std::optional<uint64_t> offset);
  int fd_ = -1;
  std::string path_;
  std::string tmp_;
  std::string error_;
};

/// Writes `data` to `path` whole or not at all; false and `error` set on failure.
bool WriteFileWhole(const std::string& path, std::string_view data, std::string& error);

/// Records that an output of this run failed (one line, naming the file); the run's exit code
/// becomes 1. Thread-safe.
void ReportOutputFailure(const std::string& line);
/// The failures recorded since the start or the last clear.
std::vector<std::string> OutputFailures();
void ClearOutputFailures();

}  // namespace br
