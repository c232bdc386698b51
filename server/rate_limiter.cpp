#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace leaderboard {
namespace {
// Past this many clients, buckets that have filled up again are dropped: they hold nothing a new
// bucket would not.
constexpr size_t kPruneAbove = 10000;
}  // namespace

RateLimiter::RateLimiter(double perSecond)
    : rate_(perSecond), burst_(std::max(1.0, perSecond * 2)), pruneAt_(kPruneAbove) {}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now, int& retryAfterSeconds) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= pruneAt_ && !buckets_.contains(client)) {
    Prune(now);
    pruneAt_ = std::max(kPruneAbove, buckets_.size() * 2);  // pruning again soon would free little
  }
  auto [it, inserted] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!inserted) {
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed) * rate_);
    bucket.updated = now;
  }
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return true;
  }
  retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / rate_)));
  return false;
}

void RateLimiter::Prune(Clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double elapsed = std::chrono::duration<double>(now - it->second.updated).count();
    if (it->second.tokens + elapsed * rate_ >= burst_) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace leaderboard
