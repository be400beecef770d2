#include "game/looptiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kTick = 1.0 / 30.0;

struct Frame {
  double now;
  int ticks;
  float alpha;
};

struct SpeedCase {
  const char* name;
  float speed;
  std::vector<Frame> frames;  // after a start at time 0
};

// Backlogs by hand: speed × dt (at most 20 × dt) added, whole 1/30 s taken
// out, alpha = rest × 30.
const SpeedCase kSpeedCases[] = {
    {"normal", 1.0f, {{0.05, 1, 0.5f}, {0.09, 1, 0.7f}, {0.095, 0, 0.85f}}},
    {"double", 2.0f, {{0.04, 2, 0.4f}, {0.11, 4, 0.6f}}},
    {"twenty", 20.0f, {{0.012, 7, 0.2f}, {0.013, 0, 0.8f}}},
    // Above 20 the backlog still grows by 20 × dt.
    {"fifty", 50.0f, {{0.012, 7, 0.2f}, {0.013, 0, 0.8f}}},
    {"stopped", 0.0f, {{0.5, 0, 1.0f}, {10.0, 0, 1.0f}}},
    {"negative", -1.0f, {{0.5, 0, 1.0f}}},
};

TEST(LoopTiming, TicksAndInterpolationPerSpeed) {
  for (const SpeedCase& c : kSpeedCases) {
    SCOPED_TRACE(c.name);
    LoopTiming timing;
    LoopTiming_Start(timing, 0.0);
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(f.now);
      const FrameTicks frame = LoopTiming_Advance(timing, f.now, c.speed, false);
      EXPECT_EQ(frame.ticks, f.ticks);
      EXPECT_NEAR(LoopTiming_Alpha(timing, c.speed, frame), f.alpha, 1e-4);
    }
  }
}

// After a long stall the backlog holds at most max(1, speed) × 0.25 s: the
// ticks of the frame plus the rest add up to exactly that.
TEST(LoopTiming, StallIsCappedBySpeed) {
  const struct {
    float speed;
    double cap;
  } cases[] = {{0.5f, 0.25}, {1.0f, 0.25}, {2.0f, 0.5}, {20.0f, 5.0}, {50.0f, 12.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    LoopTiming timing;
    LoopTiming_Start(timing, 100.0);
    const FrameTicks frame = LoopTiming_Advance(timing, 200.0, c.speed, false);
    EXPECT_NEAR(frame.ticks * kTick + timing.backlog, c.cap, 1e-9);
    EXPECT_LT(timing.backlog, kTick);
  }
  // At normal speed that is 7 ticks, with half a tick left over.
  LoopTiming timing;
  LoopTiming_Start(timing, 0.0);
  const FrameTicks frame = LoopTiming_Advance(timing, 3.0, 1.0f, false);
  EXPECT_EQ(frame.ticks, 7);
  EXPECT_NEAR(LoopTiming_Alpha(timing, 1.0f, frame), 0.5f, 1e-4);
}

// Paused time is not accumulated: no ticks while paused, no burst after.
TEST(LoopTiming, PauseNeitherTicksNorAccumulates) {
  LoopTiming timing;
  LoopTiming_Start(timing, 0.0);
  FrameTicks frame = LoopTiming_Advance(timing, 0.05, 1.0f, false);
  ASSERT_EQ(frame.ticks, 1);  // half a tick left

  frame = LoopTiming_Advance(timing, 60.0, 1.0f, true);
  EXPECT_EQ(frame.ticks, 0);
  EXPECT_NEAR(timing.backlog, 0.5 * kTick, 1e-9);
  EXPECT_NEAR(LoopTiming_Alpha(timing, 1.0f, frame), 0.5f, 1e-4);  // the frozen frame keeps its factor

  frame = LoopTiming_Advance(timing, 60.02, 1.0f, false);
  EXPECT_EQ(frame.ticks, 1);  // half a tick + 0.6 tick
  EXPECT_NEAR(LoopTiming_Alpha(timing, 1.0f, frame), 0.1f, 1e-4);
}

// The factor reads the speed as it is after the ticks.
TEST(LoopTiming, AlphaIsOneWhenTheTicksStoppedTheGame) {
  LoopTiming timing;
  LoopTiming_Start(timing, 0.0);
  const FrameTicks frame = LoopTiming_Advance(timing, 0.05, 1.0f, false);
  EXPECT_EQ(LoopTiming_Alpha(timing, 0.0f, frame), 1.0f);
}

}  // namespace
