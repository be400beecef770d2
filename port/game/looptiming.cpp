/*
 * Turns real frame times into whole fixed ticks. LoopTiming_Start sets the clock, and each frame
 * LoopTiming_Advance adds scaled elapsed time to the backlog and takes whole ticks out of it.
 * LoopTiming_Alpha then reads the remainder, so it belongs after Advance in the same frame.
 */
#include "game/looptiming.h"

#include <algorithm>

void LoopTiming_Start(LoopTiming& timing, double now) {
  timing.previous = now;
  timing.backlog = 0.0;
}

FrameTicks LoopTiming_Advance(LoopTiming& timing, double now, float gameSpeed, bool paused) {
  const double dt = now - timing.previous;
  timing.previous = now;  // paused time is not accumulated
  FrameTicks frame;
  if (paused) return frame;
  if (gameSpeed <= 0.0f) {
    frame.alphaIsOne = true;
    return frame;
  }
  const double cap = std::max(1.0, static_cast<double>(gameSpeed)) * LoopTiming::kBacklogPerSpeed;
  // Speeds above 20 add as 20. At speed 1 with dt 0.05 s the backlog is 0.05: one tick leaves
  // about 0.0167, an alpha of 0.5.
  const double step = std::min(gameSpeed, LoopTiming::kMaxSpeedStep) * dt;
  timing.backlog = std::min(cap, timing.backlog + step);
  while (timing.backlog >= LoopTiming::kTickPeriod) {
    ++frame.ticks;
    timing.backlog -= LoopTiming::kTickPeriod;
  }
  return frame;
}

float LoopTiming_Alpha(const LoopTiming& timing, float gameSpeed, const FrameTicks& frame) {
  if (frame.alphaIsOne || gameSpeed <= 0.0f) return 1.0f;
  return static_cast<float>(std::min(timing.backlog / LoopTiming::kTickPeriod, 1.0));
}
