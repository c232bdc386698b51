// Token buckets that limit how many requests one client (an address or a key) may make.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace leaderboard {

/// Allows `perSecond` requests a second for each client, with bursts of up to two seconds' worth.
/// A rate of 0 allows everything.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(double perSecond);

  /// Takes one request from the client's bucket. When refused, `retryAfterSeconds` says when the
  /// next one will be allowed (rounded up, at least 1).
  bool Allow(const std::string& client, Clock::time_point now, int& retryAfterSeconds);

  bool enabled() const { return rate_ > 0; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  void Prune(Clock::time_point now);

  double rate_;
  double burst_;
  size_t pruneAt_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace leaderboard
