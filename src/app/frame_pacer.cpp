#include "app/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace br {

FramePacer::Clock::duration FramePacer::PeriodOf(int hz) {
  const double rate = hz > 0 ? hz : 60;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

FramePacer::Clock::time_point FramePacer::After(Clock::time_point now, Clock::duration period, bool presented,
                                                bool presentWaited) {
  if (frames_++ == 0) {
    first_ = now;
    next_ = now;
    start_ = now;
  }
  last_ = now;
  // Intervals between presents of frames in a row: a frame with nothing to present (the field
  // at rest) starts the count again, so the figures are those of frames that moved.
  if (presented && lastPresented_) {
    const double ms = std::chrono::duration<double, std::milli>(now - lastPresent_).count();
    const auto step = static_cast<size_t>(std::max(0l, std::lround(ms * kStepsPerMs)));
    ++histogram_[std::min(step, kSteps - 1)];
    ++intervals_;
    if (now - lastPresent_ > period * 3 / 2) ++late_;
  }
  if (presented) {
    ++presents_;
    lastPresent_ = now;
  }
  lastPresented_ = presented;
  // A driver may take vertical sync and not wait (switched off in its settings): a present that
  // returned well within the period did not wait, and the sleep paces the frames instead.
  if (presentWaited && now - start_ >= period / 2) {
    // The display held this frame: the next starts now, and the count from here.
    next_ = now;
  } else {
    next_ += period;
    if (next_ + period <= now) next_ = now;  // more than a period late
  }
  start_ = std::max(now, next_);
  return next_;
}

double FramePacer::LoopRate() const {
  if (frames_ < 2 || last_ <= first_) return 0;
  return static_cast<double>(frames_ - 1) / std::chrono::duration<double>(last_ - first_).count();
}

double FramePacer::PresentIntervalMs(double share) const {
  if (intervals_ == 0) return 0;
  // The interval below which `share` of them lie: the smallest step whose count reaches it.
  const auto want = static_cast<uint64_t>(std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(intervals_)));
  uint64_t seen = 0;
  for (size_t i = 0; i < kSteps; ++i)
    if ((seen += histogram_[i]) >= std::max<uint64_t>(want, 1)) return static_cast<double>(i) / kStepsPerMs;
  return static_cast<double>(kSteps - 1) / kStepsPerMs;
}

}  // namespace br
