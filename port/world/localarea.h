// Per-tick work scheduling, the view used for visibility tests, the world
// sectors kept loaded around the focus, and the local spawn links of
// pedestrians and traffic. Positions 20.12, directions 4.12, angles 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "population/peds.h"

class Game;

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
  // Takes the schedule out of the bins it marked, then creates it anew.
  void setTiming(Schedule& schedule, int period);
  // Adds `amount` to every bin the schedule marks; returns the position one
  // step after the last bin touched.
  int add(const Schedule& schedule, int amount);
  // The phase proposed for a new schedule of this period (1..64): the middle
  // of the longest run of least loaded phases.
  int lowestBin(int period) const;

  int8_t bins[64] = {};
};

// The integer view used for visibility tests: a pyramid without near or far
// plane.
class CameraView {
 public:
  // `halfFov` is the 16-bit half angle of the vertical field of view.
  void set(const int32_t* position, uint16_t yaw, uint16_t pitch, int width, int height, uint16_t halfFov);
  // Whether a sphere (centre and radius 20.12) may be in view.
  bool canSee(const int32_t* point, int32_t radius) const;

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
};

// Segment a→b (x and y of 20.12 points) against the circle of `radius`
// (20.12) around `centre`. `length` is always set to the segment's length;
// on a meeting `enter` and `leave` are the 4.12 fractions of the segment
// inside the circle. False for a segment shorter than one unit.
bool ChordCircle(const int32_t* a, const int32_t* b, const int32_t* centre, int32_t radius, uint16_t& enter,
                 uint16_t& leave, int32_t& length);

// The 140 × 100 sectors of the collision grid that are loaded.
class WorldSectors {
 public:
  static constexpr int kColumns = 140;
  static constexpr int kRows = 100;
  static constexpr int kSectors = kColumns * kRows;

  // Column and row of a 20.12 point, clamped to the grid; returns the row.
  static int sectorOf(int32_t px, int32_t py, int& x, int& y);
  // Whether the sector of (qx, qy) lies in the sector rectangle spanned by
  // point ± r.
  static bool inBox(const int32_t* point, int32_t r, int32_t qx, int32_t qy);

  // Every count and flag 0, both lists empty, no critical area, nothing held.
  void reset();
  // The loaded flag of sector (x, y); false outside the grid.
  bool isLoaded(int x, int y) const;
  bool loadedAt(int32_t px, int32_t py) const;
  // Loads one sector without holding it.
  void load(int index);
  // Makes the point's sector the one held by the hold point; its index.
  int hold(int32_t px, int32_t py);
  // Adds `delta` to the counts of the 3 × 3 block around (x, y), clipped to
  // the grid, loading each sector when `delta` is positive.
  void area(int x, int y, int delta);
  // Holds the 3 × 3 block around the ground point the view looks at, at
  // most 32 units from the focus on each axis.
  void updateCriticalArea(const int32_t* focus, const CameraView& view);
  // The 3 × 3 blocks around these points become the extra areas.
  void setAdditionalAreas(std::span<const std::array<int32_t, 3>> points);
  // Unloads every loaded sector that nothing holds, keeping the order of the
  // rest.
  void collect();

  uint8_t held[kSectors] = {};
  uint8_t loaded[kSectors] = {};
  std::vector<uint16_t> loadedList;
  std::vector<uint16_t> additional;
  std::vector<uint16_t> nextAdditional;  // storage kept for the next call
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
  // Once a tick: on every 16th tick rebuilds one list around the focus, the
  // two in turn (pavement first); on the other ticks drops the links whose
  // cells have gone.
  void update(Game& game);
  // Rebuilds both lists around a point at once.
  void rebuildForFocus(Game& game, const int32_t* point);
  // Gather the links that cross the 100-unit circle around a point.
  void addPavement(Game& game, const int32_t* point);
  void addRoads(Game& game, const int32_t* point);
  // Appends under the cap; a full list gives its lowest-scoring link up
  // only to a link that scores strictly more.
  void add(const Link& link, bool toPavement);
  // Removes the links whose nodes are gone.
  void dropInvalid(Game& game);
  // A point where some pavement link crosses the circle of `radius` around
  // `centre`, in a loaded sector and out of every view, with the link's
  // nodes. The search resumes after the link used last time.
  bool createPosition(Game& game, const int32_t* centre, int32_t radius, int32_t* out, Pedestrians::NodeRef& from,
                      Pedestrians::NodeRef& to);
  // The nearest point, within maxDistance (20.12), on a link of the
  // pavement list (onPavement) or the road list, with the link's nodes and
  // the 4.12 fraction of the point along it. Projections onto an end of a
  // link do not count.
  bool nearestNodePosition(Game& game, const int32_t* point, int32_t maxDistance, Pedestrians::NodeRef& from,
                           Pedestrians::NodeRef& to, int32_t* out, int32_t& fraction, bool onPavement) const;

  // The length of a link's part inside the circle of its rebuild.
  static int64_t score(const Link& link);

  FrameScheduler::Schedule schedule;
  std::vector<Link> pavementLinks;
  std::vector<Link> roadLinks;
  uint16_t spawnCursor = 0;
  bool roadTurn = false;
  bool pavementRebuilt = false;
  bool idleTick = false;

 private:
  // Storage that the rebuilds keep from one turn to the next.
  std::vector<Pedestrians::NodeRef> targets_;
  std::vector<bool> visited_;
};
