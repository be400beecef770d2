// Per-tick work scheduling, the view used for visibility tests, the world
// sectors kept loaded around the focus, and the local spawn links of
// pedestrians and traffic. Positions 20.12, directions 4.12, angles 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "population/peds.h"

// Spreads periodic jobs over the 64-tick cycle: one load count per tick.
class FrameScheduler {
 public:
  struct Schedule {
    uint8_t phase = 0;   // 0..63
    uint8_t period = 0;  // a power of two, 1..64
  };

  // Empties every bin.
  void reset();
  // Gives the schedule its period and the least loaded phase, and counts it
  // in the bins it marks.
  void create(Schedule& schedule, int period);
  // The phase proposed for a new schedule of this period.
  int lowestBin(int period) const;

  int8_t bins[64] = {};
};

class CameraView {
 public:
  int32_t position[3] = {};
  int16_t right[3] = {};
  int16_t up[3] = {};
  int16_t back[3] = {};
  int16_t tanWide = 0;
  int16_t tanHigh = 0;
  int16_t secant = 0;
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;

  // Fills every field from the view's point, angles, window size and half
  // field of view (16-bit angle).
  void set(const int32_t* position, uint16_t yaw, uint16_t pitch, int width, int height, uint16_t halfFov);
};

// The 140 × 100 sectors of the collision grid that are loaded.
class WorldSectors {
 public:
  static constexpr int kSectors = 14000;

  // Every count and flag 0, both lists empty, no critical area, nothing held.
  void reset();
  // Makes the sector of the point the held one; returns its index.
  int hold(int32_t px, int32_t py);
  // Moves the critical 3 x 3 block to where the view looks.
  void updateCriticalArea(const int32_t* focus, const CameraView& view);
  // The 3 x 3 blocks around these points become the extra areas.
  void setAdditionalAreas(const std::vector<std::array<int32_t, 3>>& points);
  // Unloads every loaded sector whose hold count is 0.
  void collect();
  // The flag of the sector of a world point.
  bool loadedAt(int32_t px, int32_t py) const;

  uint8_t held[kSectors] = {};
  uint8_t loaded[kSectors] = {};
  std::vector<uint16_t> loadedList;
  std::vector<uint16_t> additional;
  uint16_t critical = 0;
  int32_t heldSector = -1;
};

class LocalArea {
 public:
  struct Link {
    Pedestrians::NodeRef from;
    Pedestrians::NodeRef to;
    int32_t length = 0;  // 1/4096 units
    uint16_t enter = 0;  // 4.12 fractions of the segment inside the circle
    uint16_t leave = 0;
  };
  static constexpr int kMaxLinks = 48;

  // Empties the lists and books the rebuild turns (period 16) in the game's
  // scheduler.
  void reset(FrameScheduler& scheduler);

  FrameScheduler::Schedule schedule;
  std::vector<Link> pavementLinks;
  std::vector<Link> roadLinks;
  uint16_t spawnCursor = 0;
  bool roadTurn = false;
  bool pavementRebuilt = false;
  bool idleTick = false;
};
