// A window's frames held to the display's refresh: the rate the loop keeps whatever each frame
// costs, what a late frame or a new display does to it, and the figures it keeps of presents.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace br {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::microseconds;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Drives the pacer as the game loop does: a frame starts when the pacer said, takes `cost`, and
// the pacer is asked again. Returns the frames' start times.
std::vector<Clock::time_point> Loop(FramePacer& pacer, Clock::time_point start, Clock::duration period,
                                    const std::vector<Clock::duration>& costs) {
  std::vector<Clock::time_point> starts;
  Clock::time_point at = start;
  for (Clock::duration cost : costs) {
    starts.push_back(at);
    const Clock::time_point end = at + cost;
    at = std::max(end, pacer.After(end, period, true, false));
  }
  return starts;
}

TEST(FramePacer, FramesOfAnyCostStartOnePeriodApartAtTheDisplaysRate) {
  struct Case {
    int hz;
    double periodMs;
  };
  for (const Case& c : {Case{60, 1000.0 / 60}, Case{0, 1000.0 / 60}, Case{50, 20.0}, Case{144, 1000.0 / 144}}) {
    FramePacer pacer;
    const Clock::duration period = FramePacer::PeriodOf(c.hz);
    EXPECT_NEAR(Ms(period), c.periodMs, 1e-6) << c.hz;
    // Frames that cost from a fifth of a millisecond to most of the period, in no order.
    std::vector<Clock::duration> costs;
    for (int i = 0; i < 600; ++i) costs.push_back(microseconds(200 + (i * 7919) % static_cast<int>(c.periodMs * 900)));
    const auto starts = Loop(pacer, Clock::time_point{} + std::chrono::seconds(5), period, costs);
    for (size_t i = 2; i < starts.size(); ++i)
      EXPECT_NEAR(Ms(starts[i] - starts[i - 1]), c.periodMs, 1e-3) << c.hz << " frame " << i;
    const double rate = c.hz > 0 ? c.hz : 60;
    EXPECT_NEAR(pacer.LoopRate(), rate, rate * 0.005) << c.hz;
  }
}

TEST(FramePacer, AFrameLateByMoreThanAPeriodIsNotCaughtUpWithABurst) {
  FramePacer pacer;
  const Clock::duration period = FramePacer::PeriodOf(60);
  std::vector<Clock::duration> costs(10, microseconds(2000));
  costs[4] = std::chrono::milliseconds(50);  // a stall: three periods
  const auto starts = Loop(pacer, Clock::time_point{} + std::chrono::seconds(1), period, costs);
  // The frame after the stall starts as it ends, and the next ones a period apart from there.
  EXPECT_NEAR(Ms(starts[5] - starts[4]), 50, 1e-3);
  for (size_t i = 6; i < starts.size(); ++i) EXPECT_NEAR(Ms(starts[i] - starts[i - 1]), 1000.0 / 60, 1e-3) << i;
  // A frame only a little late is made up on the next wait: the rate holds.
  FramePacer slight;
  std::vector<Clock::duration> some(10, microseconds(2000));
  some[4] = microseconds(20000);
  const auto s = Loop(slight, Clock::time_point{} + std::chrono::seconds(1), period, some);
  EXPECT_NEAR(Ms(s[9] - s[1]), 8 * 1000.0 / 60, 1e-3);
}

TEST(FramePacer, ANewRefreshRateIsFollowedFromTheNextFrame) {
  FramePacer pacer;
  Clock::time_point at = Clock::time_point{} + std::chrono::seconds(2);
  std::vector<double> gaps;
  for (int hz : {60, 60, 60, 30, 30, 30, 144, 144, 144}) {
    const Clock::time_point end = at + microseconds(1000);
    const Clock::time_point next = std::max(end, pacer.After(end, FramePacer::PeriodOf(hz), true, false));
    gaps.push_back(Ms(next - at));
    at = next;
  }
  const std::vector<double> want = {1000.0 / 60, 1000.0 / 60,  1000.0 / 60,  1000.0 / 30, 1000.0 / 30,
                                    1000.0 / 30, 1000.0 / 144, 1000.0 / 144, 1000.0 / 144};
  for (size_t i = 1; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], want[i], 1e-3) << "frame " << i;
}

TEST(FramePacer, APresentThatWaitedForTheDisplayIsNotWaitedForAgain) {
  const Clock::duration period = FramePacer::PeriodOf(60);
  const Clock::time_point zero = Clock::time_point{} + std::chrono::seconds(3);
  // A display refreshing every period from `zero`; a frame costs 1.5 ms to draw, and its
  // present returns at the next refresh where the driver waits, at once where it only says so.
  for (bool waits : {true, false}) {
    FramePacer pacer;
    Clock::time_point at = zero + microseconds(300);
    std::vector<Clock::time_point> starts;
    for (int i = 0; i < 60; ++i) {
      starts.push_back(at);
      Clock::time_point end = at + microseconds(1500);
      if (waits) end = zero + period * ((end - zero) / period + 1);
      const Clock::time_point next = pacer.After(end, period, true, true);
      if (waits && i > 1) {
        EXPECT_EQ(next, end) << "frame " << i << ": a present that waited is waited for again";
      }
      at = std::max(end, next);
    }
    for (size_t i = 3; i < starts.size(); ++i)
      EXPECT_NEAR(Ms(starts[i] - starts[i - 1]), 1000.0 / 60, 1e-3) << (waits ? "waits" : "does not wait") << " " << i;
    // A frame with nothing to present is paced by the sleep.
    const Clock::time_point idle = at + microseconds(500);
    EXPECT_NEAR(Ms(pacer.After(idle, period, false, false) - at), 1000.0 / 60, 1e-3);
  }
}

TEST(FramePacer, PresentIntervalsGiveTheirMedianAndNinetyNinthPercentile) {
  FramePacer pacer;
  EXPECT_EQ(pacer.PresentIntervalMs(0.5), 0);
  Clock::time_point at = Clock::time_point{} + std::chrono::seconds(4);
  // Frames in a row presented 16.66 ms apart, two of them late (33.34 ms: the display showed the
  // one before twice), and every tenth frame with nothing to present (the field at rest): no
  // interval ends or starts there, however long its gap.
  size_t presents = 0;
  for (int i = 0; i < 111; ++i) {
    const bool rest = i % 10 == 5;
    at += microseconds(i == 40 || i == 80 ? 33340 : rest ? 50000 : 16660);
    pacer.After(at, FramePacer::PeriodOf(60), !rest, false);
    presents += rest ? 0 : 1;
  }
  EXPECT_EQ(pacer.Presents(), presents);
  EXPECT_NEAR(pacer.PresentIntervalMs(0.5), 16.66, 0.011);
  EXPECT_NEAR(pacer.PresentIntervalMs(0.97), 16.66, 0.011);
  EXPECT_NEAR(pacer.PresentIntervalMs(0.99), 33.34, 0.011);
  EXPECT_NEAR(pacer.PresentIntervalMs(1.0), 33.34, 0.011);
  EXPECT_EQ(pacer.LateIntervals(), 2u);
}

}  // namespace
}  // namespace br
