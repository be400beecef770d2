// The rail that a traffic vehicle follows along the road network: a window
// of four targets on road links, turned into pieces that alternate between a
// straight run along a link and a quadratic curve that cuts the corner at
// the next node. Route choice at each node draws from Rand16Critical.
//
// Positions are 20.12, directions 4.12, link fractions ten-thousandths. The
// spline is a plain value held in the traffic driver record; it owns nothing.
#pragma once

#include <cstdint>

class RoadNetwork;

// A point on a road link.
struct LinkTarget {
  int32_t nodeA = 0;
  int32_t nodeB = 0;  // equal to nodeA for the node itself
  int16_t fraction = 0;  // 0 at nodeA, 10000 at nodeB
  uint8_t lane = 0;      // 0..7
  uint8_t useLane = 0;   // 1: the lane offset applies
  uint8_t profileAtB = 0;  // 1: node B's profile governs the link, 0: node A's
};

// The lane on a road of targetLanes lanes that lane `lane` of a road of
// sourceLanes lanes continues in, from the gameplay tables' lane grid; 0
// outside the grid.
uint8_t laneConvert(uint32_t sourceLanes, int32_t lane, uint32_t targetLanes, bool slow);

// The node whose profile sets the lanes of the link a → b: the one that is
// not slow when exactly one is, else the narrower end (a on a tie).
int governingNode(const RoadNetwork& network, int a, int b);

// Fills a target on the link a → b at a 4.12 fraction.
void setLink(const RoadNetwork& network, LinkTarget& target, int a, int b, int fraction4096, int lane, int useLane);

// The 20.12 world position of a target (x, y, z), with the lateral jitter of
// `seed` (-1: none).
void worldPos(const RoadNetwork& network, const LinkTarget& target, int seed, int32_t out[3]);

// Chooses the node after `node` (in/out) when coming from `prev` (-1: none).
// lanePtr: the vehicle's lane or null; laneNode: the governing node of the
// current link or -1; allowRestricted admits nodes of a nonzero class; any
// admits every linked node, closed ones too. False (node unchanged) when no
// node could be chosen.
bool randomNode(const RoadNetwork& network, int& node, int prev, const uint8_t* lanePtr, int laneNode,
                bool allowRestricted, bool any);

// The point at 4.12 parameter t of the quadratic curve from p1 to p2 with
// control point c (x, y).
void quadraticPoint(const int32_t p1[2], const int32_t c[2], const int32_t p2[2], int t, int32_t out[2]);

class AISpline {
 public:
  // The corner pair around node b, coming from a and going on to c, into
  // targets[slot] and targets[slot + 1].
  void fixUpTuplet(const RoadNetwork& network, int a, int b, int c, int slot, int lane);
  // The control point and the indicator flags of the current piece.
  void computeIntercept(const RoadNetwork& network);
  // The length of the current piece.
  void computeDistance(const RoadNetwork& network);

  // Places the spline on the link from → to at a 4.12 fraction, in lane
  // `lane` of a road of sourceLanes lanes; seed is the jitter seed.
  void set(const RoadNetwork& network, int from, int to, int fraction4096, int lane, int sourceLanes,
           bool allowRestricted, int seed);
  // Moves on to the next piece (ratio untouched).
  void shuffleDown(const RoadNetwork& network, bool allowRestricted);
  // shuffleDown, then the ratio of the new start target's fraction.
  void shuffleDownAtBaseRatio(const RoadNetwork& network, bool allowRestricted);
  // Advances by a 20.12 distance; true when the spline moved on to another
  // piece (or found none of nonzero length).
  bool inc(const RoadNetwork& network, int32_t distance, bool allowRestricted);
  // The x, y position (20.12) and unit direction (4.12) at `ratio`.
  void getPosAndDir(const RoadNetwork& network, int32_t pos[2], int32_t dir[2]);
  // Sets `ratio` to the parameter of the current piece nearest to a 20.12
  // point (x, y, z) and returns the distance to it.
  int32_t project(const RoadNetwork& network, const int32_t point[3]);
  // Whether the path through targets 1, 2 and 3 bends by less than about
  // 20 degrees.
  bool journeyStraight(const RoadNetwork& network) const;
  // Whether to indicate now; out: the turn is clockwise.
  bool shouldIndicate(bool& out) const;
  // The indicator pair (first: clockwise, second: counter-clockwise).
  void yokeIndicators(bool& first, bool& second) const;
  // Whether the vehicle must hold before the signal node ahead now, with
  // the distance left to its stop point.
  bool tooSlowForHoldingPattern(const RoadNetwork& network, uint32_t tick, int32_t& stopDistance, bool& deadEnd);

  bool straightPiece() const { return targets[2].nodeA == targets[1].nodeA; }

  LinkTarget targets[4];  // previous, start and end of the current piece, the one after
  int32_t intercept[2] = {};
  int32_t pieceLength = 0;
  int32_t jitterSeed = -1;
  int16_t ratio = 0;  // 4.12 within the current piece
  uint8_t dirty = 1;
  uint8_t lowStart = 0;
  int32_t cachedStart[2] = {};
  int32_t cachedEnd[2] = {};
  uint8_t indicateClockwise = 0;
  uint8_t indicateCounterClockwise = 0;

 private:
  // The 20.12 ratio after carrying r beyond the end of the current piece
  // into the following ones, at most maxMoves pieces; moved counts them.
  int64_t carry(const RoadNetwork& network, int64_t r, int maxMoves, bool allowRestricted, int& moved);
  bool indicatorWindowOpen() const;
};
