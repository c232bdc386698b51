// The verifiers: a small pool of threads that take uploaded recordings from the store's queue and
// replay each with the game's own executable in a confined child process (sandbox.h). A record
// whose replay ends in its very name entry (the same score, the same name) is verified; any other
// end rejects it with the reason kept; a recording made by a game whose data this service does not
// hold is unverifiable (kept, and checked again by no one until an operator adds that game).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "score_store.h"

namespace leaderboard {

/// The most an uploaded recording may be once unpacked (some 35 hours of play).
inline constexpr size_t kMaxRecordingBytes = 64u << 20;
/// The most an upload may be as sent (checked before it is read).
inline constexpr size_t kMaxUploadBytes = 16u << 20;

/// The recording in an upload ("gzip" or "identity"), unpacked and checked to start as a recording
/// does; nothing, with `error` saying why, when it does not (too large unpacked, not gzip, not a
/// recording). `tooLarge` tells the first reason from the others.
std::optional<std::string> UnpackRecording(const std::string& bytes, const std::string& encoding, std::string& error,
                                           bool* tooLarge = nullptr);

/// How a replay ended, for a record.
struct Verdict {
  std::string state;   ///< "verified", "rejected", "unverifiable", or "queued" (could not run: try later)
  std::string reason;  ///< one line; empty when verified
};

/// Reads a finished replay's outcome against the record it should prove.
Verdict Judge(const ScoreRecord& record, const SandboxResult& replay, const SandboxLimits& limits);

struct VerifierOptions {
  std::vector<std::string> games;  ///< game executables, tried in turn until one holds the recording's data
  int count = 2;                   ///< threads (each runs one child at a time)
  SandboxLimits limits;
  std::chrono::seconds lease{0};   ///< a taken recording goes back to the queue after this (0: from the limits)
};

/// The game installed beside this executable ("bin/brick-rescue" next to the service).
std::string GameBesideService();

class Verifiers {
 public:
  /// `verified` is called (on a verifier's thread) for each record verified here.
  Verifiers(ScoreStore& store, VerifierOptions options, std::function<void(const ScoreRecord&)> verified);
  ~Verifiers();
  Verifiers(const Verifiers&) = delete;
  Verifiers& operator=(const Verifiers&) = delete;

  void Start();
  /// Lets each thread finish (or kill) the replay it runs, then joins them.
  void Stop();
  /// A recording was queued here: an idle verifier looks at once.
  void Wake();

  /// Replays one recording taken from the queue (all the games in turn) and judges it.
  Verdict Verify(const ScoreStore::RecordingJob& job, double* cpuSeconds = nullptr, long* maxRssKb = nullptr,
                 uint64_t* frames = nullptr);

 private:
  void Run(int index);

  ScoreStore& store_;
  VerifierOptions options_;
  std::function<void(const ScoreRecord&)> verified_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t wakes_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> storeFailing_{false};
};

}  // namespace leaderboard
