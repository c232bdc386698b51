// A window's frames held to the display: each frame starts one refresh period after the last one
// began (not after it ended), so the loop runs at the display's own rate however long a frame
// takes, and draws no frame the display never shows. Where the present already waits for the
// display (vertical sync), the next frame starts at once. It also keeps what the frames'
// timing was: the loop's rate and the intervals between presents of frames in a row.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace br {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  /// The period of a refresh rate in Hz; a display that does not say its rate (0, as a virtual
  /// X server) counts as 60 Hz.
  static Clock::duration PeriodOf(int hz);

  /// After a frame that ended at `now`: when the next frame starts, given the display's period now
  /// (it may change: a window moved to another display), whether the frame was presented, and
  /// whether its present waits for the display (one that returned within half a period of the
  /// frame's start did not, whatever the driver says). More than a period late, the next frame starts
  /// at once and the count starts afresh from there (no burst of frames to catch up).
  Clock::time_point After(Clock::time_point now, Clock::duration period, bool presented, bool presentWaited);

  /// Frames a second from the end of the first frame to the end of the last (0 before two).
  double LoopRate() const;
  /// Frames presented (a frame in which nothing changed is not).
  uint64_t Presents() const { return presents_; }
  /// The given share (0.5: the median, 0.99) of the intervals between presents of frames in a
  /// row (a frame with nothing to present is no interval, nor is the one after it), in
  /// milliseconds, to the histogram's step of 0.02 ms (0 before two such presents).
  double PresentIntervalMs(double share) const;
  /// Those intervals longer than one and a half periods: frames late enough that the display
  /// showed the one before twice.
  uint64_t LateIntervals() const { return late_; }

 private:
  // Intervals between presents, in steps of 20 µs up to 200 ms (longer ones in the last step).
  static constexpr int kStepsPerMs = 50;
  static constexpr size_t kSteps = 200 * kStepsPerMs;
  Clock::time_point next_{}, first_{}, last_{}, lastPresent_{};
  Clock::time_point start_{};  // when the frame being timed could start
  uint64_t frames_ = 0, presents_ = 0, intervals_ = 0, late_ = 0;
  bool lastPresented_ = false;
  std::array<uint32_t, kSteps> histogram_{};
};

}  // namespace br
