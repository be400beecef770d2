// The main loop's timing: fixed ticks of 1/30 s of real time scaled by the
// game speed, a capped backlog, and the interpolation factor of the frame.
// Pure functions of the times they are given.
#pragma once

struct LoopTiming {
  static constexpr double kTickPeriod = 1.0 / 30.0;
  static constexpr float kMaxSpeedStep = 20.0f;  // highest speed used for the backlog increment
  static constexpr double kBacklogPerSpeed = 0.25;

  double previous = 0.0;  // time of the previous frame, seconds
  double backlog = 0.0;   // simulation time not yet ticked, seconds
};

// The ticks one frame runs.
struct FrameTicks {
  int ticks = 0;
  bool alphaIsOne = false;  // speed 0 or less: no ticks, interpolation factor 1
};

// Starts the clock at `now` with an empty backlog.
void LoopTiming_Start(LoopTiming& timing, double now);
// Advances the backlog by the real time since the previous frame and takes
// the whole ticks out of it. Nothing accumulates while paused or at a speed
// of 0 or less; the backlog is capped at max(1, speed) × 0.25 s.
FrameTicks LoopTiming_Advance(LoopTiming& timing, double now, float gameSpeed, bool paused);
// The frame's interpolation factor, with the speed as it is after the
// ticks: backlog × 30, at most 1; 1 at a speed of 0 or less.
float LoopTiming_Alpha(const LoopTiming& timing, float gameSpeed, const FrameTicks& frame);
