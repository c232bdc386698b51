// The recordings the game keeps of its last runs: every run records itself into the data
// directory's "replays" folder, and the oldest recordings there go so that the folder stays within
// a count and a total size. Whoever meets a fault finds the run that showed it there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace br {

/// How much of the past the folder keeps.
struct KeptRecordingLimits {
  /// Recordings kept, this run's included; 0 records nothing and keeps nothing.
  int count = 10;
  /// Their total size in bytes.
  uint64_t bytes = 50ull << 20;
};

/// The limits of the configuration ("replays.keep", a count, and "replays.keepMegabytes"); a bad
/// value is one log line naming its file and field, and its default holds.
KeptRecordingLimits KeptRecordingLimitsFromConfig();

/// This run's file in the folder. While it exists the file is marked in use, so that no other
/// run's clean-up removes it.
class KeptRecording {
 public:
  /// Makes a new file in `folder` (created when missing), named by the start time (UTC) and the
  /// process ("run-20261224T145512Z-4242.brrec"), never one that exists, and removes the oldest
  /// other recordings beyond `limits`. Nothing, with `error` set, when the folder cannot be
  /// written; nothing and no error when the limits keep no recording at all.
  static std::optional<KeptRecording> Start(const std::string& folder, const KeptRecordingLimits& limits,
                                            std::string& error);
  KeptRecording(KeptRecording&& other) noexcept;
  KeptRecording& operator=(KeptRecording&& other) noexcept;
  ~KeptRecording();

  const std::string& Path() const { return path_; }
  /// Removes the oldest other recordings again, now that this run's file has grown (at the end of
  /// the run).
  void Trim();

 private:
  KeptRecording(std::string folder, std::string path, KeptRecordingLimits limits, int lockFd)
      : folder_(std::move(folder)), path_(std::move(path)), limits_(limits), lockFd_(lockFd) {}
  std::string folder_;
  std::string path_;
  KeptRecordingLimits limits_;
  int lockFd_ = -1;
};

/// Removes the oldest recordings of `folder` (by the start time in their names) until at most
/// `limits` remain, never `keep` and never one a running game still writes. Files other than the
/// game's own recordings are left alone.
void TrimKeptRecordings(const std::string& folder, const KeptRecordingLimits& limits, const std::string& keep);

}  // namespace br
