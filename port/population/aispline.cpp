/*
 * Moves a vehicle along a road network through a window of four link targets: targets[0] lies
 * behind, targets[1] and targets[2] bound the current piece, and targets[3] ends the next one. A
 * piece is either a corner, bent through intercept from a point on the incoming link to one on the
 * outgoing link, or a straight run along one link; straightPiece() tells which. set() builds the
 * window, and inc() advances ratio (4096ths of the piece) and carries into later pieces through
 * shuffleDown. shuffleDown refills the window with randomNode and fixUpTuplet, then recomputes
 * intercept, the indicators and pieceLength. Link fractions are stored in 10000ths and worked in
 * 4096ths.
 */
#include "population/aispline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/fixedpoint.h"
#include "engine/lookups.h"
#include "base/random.h"
#include "population/roads.h"

namespace {

using fixedpoint::planarUnit4096;
using fixedpoint::spatialUnit4096F;
using fixedpoint::sqrtTrunc;

constexpr int kCurveStep = 409;    // 11 samples from 0 to 4090
constexpr int kCurveSamples = 11;
constexpr int32_t kTurnIndicate = 410;  // about 5.7 degrees
constexpr int64_t kParallel = 163840;
constexpr int32_t kLane0Turn = 820;
constexpr int32_t kOtherLaneTurn = 818;
constexpr int64_t kForwardCone = -11857920;  // cos 135° in 4.12 × 4.12
constexpr int64_t kStraightAhead = 15770584;  // 0.94 in 4.12 × 4.12
constexpr int64_t kProjectReach = int64_t{10000000} << 24;
constexpr int kProjectLast = 4091;
constexpr int kLowRoadZ = -4;

// Multiplying by 2^32, dividing by a length and shifting right by 20 gives value × 4096 / length,
// keeping 20 extra bits through the division.
int64_t mul2p32(int64_t v) { return v * (int64_t{1} << 32); }

// Example: 5000 becomes 2048 and 10000 becomes 4096.
int32_t fraction4096(const LinkTarget& t) { return int32_t(t.fraction) * 4096 / 10000; }

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

bool eligible(const RoadNetwork& network, int n, bool allowRestricted) {
  const uint16_t flags = network.nodes[size_t(n)].flags;
  return !(flags & RoadNetwork::kClosed) && (!(flags & RoadNetwork::kClassMask) || allowRestricted);
}

void spatialDir(const RoadNetwork& network, int from, int to, int32_t out[3]) {
  int32_t a[3], b[3];
  network.pos(from, a);
  network.pos(to, b);
  spatialUnit4096F(int64_t(b[0]) - a[0], int64_t(b[1]) - a[1], int64_t(b[2]) - a[2], out);
}

int pick(const int* list, int n) { return list[Rand16Critical(unsigned(n))]; }

}  // namespace

uint8_t laneConvert(uint32_t sourceLanes, int32_t lane, uint32_t targetLanes, bool slow) {
  // The first grid of the tables is the one for slow roads.
  return TheGameplayTables()->laneLookup(sourceLanes, targetLanes, lane, slow);
}

// A link with exactly one slow end is governed by that end; otherwise by the narrower end, a tie
// going to a.
int governingNode(const RoadNetwork& network, int a, int b) {
  const RoadNetwork::NodeMeta ma = network.meta(a), mb = network.meta(b);
  if (ma.slow != mb.slow) return ma.slow ? b : a;
  return mb.width < ma.width ? b : a;
}

void setLink(const RoadNetwork& network, LinkTarget& target, int a, int b, int fraction4096, int lane, int useLane) {
  // 625 / 256 equals 10000 / 4096, so 4096 is stored as 10000 and 2048 as 5000.
  target.fraction = int16_t((int64_t{fraction4096} * 625) >> 8);
  target.nodeA = a;
  target.nodeB = b;
  target.lane = uint8_t(lane & 7);
  target.useLane = uint8_t(useLane);
  // profileAtB chooses whose metadata supplies the lane profile in worldPos; a link from a node to
  // itself uses nodeA.
  target.profileAtB = governingNode(network, a, b) == b && a != b ? 1 : 0;
}

void worldPos(const RoadNetwork& network, const LinkTarget& target, int seed, int32_t out[3]) {
  int32_t p0[3], p1[3];
  network.pos(target.nodeA, p0);
  if (target.nodeA == target.nodeB) {
    std::copy(p0, p0 + 3, out);
    return;
  }
  network.pos(target.nodeB, p1);
  const int64_t f = fraction4096(target);
  for (int i = 0; i < 3; ++i) out[i] = int32_t(((int64_t{p1[i]} * f) >> 12) + ((int64_t{p0[i]} * (4096 - f)) >> 12));
  if (!target.useLane) return;

  int32_t d[2];
  planarUnit4096(int64_t{p1[0]} - p0[0], int64_t{p1[1]} - p0[1], d);
  const RoadNetwork::NodeMeta m = network.meta(target.profileAtB ? target.nodeB : target.nodeA);
  // The offset is (2 × lane − twoLane) lane widths, applied along the direction turned a quarter
  // (x, y → −y, x). With twoLane 1, lane 0 lies one width to one side and lane 1 one width to the
  // other.
  int64_t offset = ((int64_t{target.lane} * 8192 - int64_t{m.twoLane} * 4096) * m.laneWidth) >> 12;
  // The jitter step runs from −7 to 8 and depends only on the two nodes and the seed, so a vehicle
  // keeps one offset along a link; seed −1 leaves it out.
  if (seed != -1) offset += int64_t((((target.nodeB & 0xFFFF) + seed + target.nodeA) & 15) - 7) * m.laneJitter;
  if (m.lanes > 1) offset += offset > 0 ? m.medianGap : -m.medianGap;
  out[0] = int32_t(out[0] + ((-int64_t{d[1]} * offset) >> 12));
  out[1] = int32_t(out[1] + ((offset * d[0]) >> 12));
}

// Replaces node with a next node linked from it and returns true, or returns false with node
// unchanged. The choices tried in turn are the lane-allowed turns on a fast multi-lane road, any
// eligible link when there is no previous node, links within 135 degrees of the heading, then any
// candidate. With any set, eligibility is not checked.
bool randomNode(const RoadNetwork& network, int& node, int prev, const uint8_t* lanePtr, int laneNode,
                bool allowRestricted, bool any) {
  const int cur = node;
  const int count = network.linkCount(cur);
  if (count == 0) return false;
  int linked[7];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const int target = network.linkTarget(cur, i);
    if (target >= 0) linked[n++] = target;  // a number beyond the nodes is no link
  }

  // Lanes of a multi-lane road restrict the turns: the inner lane may also
  // turn clockwise, the others only go on nearly straight.
  if (lanePtr && prev >= 0 && laneNode >= 0) {
    const RoadNetwork::NodeMeta m = network.meta(laneNode);
    if (m.lanes > 1 && !m.slow) {
      int32_t d[3], e[3];
      spatialDir(network, prev, cur, d);
      int kept[7];
      int k = 0;
      for (int i = 0; i < n; ++i) {
        const int next = linked[i];
        if (next == prev || !(any || eligible(network, next, allowRestricted))) continue;
        spatialDir(network, cur, next, e);
        // turn is the sine of the turn angle in 4096ths, positive when the way bends
        // counterclockwise; 820 and 818 are both about 0.2.
        const int64_t turn = cross(d[0], d[1], e[0], e[1]) >> 12;
        const bool keep = *lanePtr == 0 ? turn < kLane0Turn : (turn >= -kOtherLaneTurn && turn <= kOtherLaneTurn);
        if (keep) kept[k++] = next;
      }
      if (k > 0) {
        node = pick(kept, k);
        return true;
      }
    }
  }

  if (prev < 0 && !any) {
    int choice[7];
    int k = 0;
    for (int i = 0; i < n; ++i)
      if (eligible(network, linked[i], allowRestricted)) choice[k++] = linked[i];
    if (k == 0) return false;
    node = pick(choice, k);
    return true;
  }

  int32_t d[3] = {};
  if (prev >= 0) spatialDir(network, prev, cur, d);
  int all[7], fwd[7];
  int na = 0, nf = 0;
  for (int i = 0; i < n; ++i) {
    const int next = linked[i];
    if (!any && !eligible(network, next, allowRestricted)) continue;
    all[na++] = next;
    if (prev < 0) continue;
    int32_t e[3];
    spatialDir(network, cur, next, e);
    // Both directions are 4096 unit vectors, so the dot product is in 4096²; above kForwardCone
    // means less than 135 degrees off the heading.
    if (int64_t{e[0]} * d[0] + int64_t{e[1]} * d[1] + int64_t{e[2]} * d[2] > kForwardCone) fwd[nf++] = next;
  }
  if (nf > 0) {
    node = pick(fwd, nf);
    return true;
  }
  if (na == 0) return false;
  int i = int(Rand16Critical(unsigned(na)));
  // Never straight back the way it came while another way exists; at a
  // dead end the wrap may still give the previous node (a U-turn).
  if (prev >= 0 && all[i] == prev) i = i + 1 < na ? i + 1 : 0;
  node = all[i];
  return true;
}

// Quadratic Bézier with weights (1 − t)², 2t(1 − t) and t² in 4096ths. Example: t 2048 gives q
// 1024, so w1 1024, wc 2048 and w2 1024: a quarter of each end and half of the control point.
void quadraticPoint(const int32_t p1[2], const int32_t c[2], const int32_t p2[2], int t, int32_t out[2]) {
  const int64_t q = (int64_t{t} * t) >> 12;
  const int64_t w2 = q;
  const int64_t wc = -2 * (q - t);
  const int64_t w1 = (q - t) - t + 4096;
  for (int i = 0; i < 2; ++i)
    out[i] = int32_t(((int64_t{p1[i]} * w1) >> 12) + ((int64_t{p2[i]} * w2) >> 12) + ((int64_t{c[i]} * wc) >> 12));
}

// Writes targets[slot] as the corner's entry on a→b and targets[slot + 1] as its exit on b→c,
// converting the lane between the two lane profiles. Example: 40-unit links with w 8 give entry e
// = 32/40 × 4096 = 3276, stored as 7998, and exit x = 8/40 × 4096 = 819, stored as 1999.
void AISpline::fixUpTuplet(const RoadNetwork& network, int a, int b, int c, int slot, int lane) {
  const int64_t w = std::max<int32_t>(network.meta(b).width, 8);
  int32_t pa[2], pb[2], pc[2];
  network.pos2d(a, pa);
  network.pos2d(b, pb);
  network.pos2d(c, pc);
  const int64_t dx1 = int64_t{pb[0]} - pa[0], dy1 = int64_t{pb[1]} - pa[1];
  const int64_t dx2 = int64_t{pc[0]} - pb[0], dy2 = int64_t{pc[1]} - pb[1];
  const int64_t l1 = sqrtTrunc(dx1 * dx1 + dy1 * dy1);
  const int64_t l2 = sqrtTrunc(dx2 * dx2 + dy2 * dy2);

  // The corner starts w units before b, never before the middle of the
  // incoming link, and ends w units after b, never at the middle of the
  // outgoing one.
  int64_t entry = 5000;
  if (l1 != 0) {
    const int64_t e = std::max<int64_t>(mul2p32(l1 - w * 4096) / l1 >> 20, 2048);
    entry = (e * 10000) >> 12;
  }
  int64_t exit = 4997;
  if (l2 != 0) {
    const int64_t x = std::min<int64_t>(((w << 44) / l2) >> 20, 2047);
    exit = (x * 10000) >> 12;
  }

  LinkTarget& first = targets[slot];
  first = {a, b, int16_t(entry), uint8_t(lane & 7), 1, 0};
  first.profileAtB = governingNode(network, a, b) == b && a != b ? 1 : 0;
  LinkTarget& second = targets[slot + 1];
  second = {b, c, int16_t(exit), 0, 1, 0};
  second.profileAtB = governingNode(network, b, c) == c && b != c ? 1 : 0;
  const RoadNetwork::NodeMeta m1 = network.meta(first.profileAtB ? first.nodeB : first.nodeA);
  const RoadNetwork::NodeMeta m2 = network.meta(second.profileAtB ? second.nodeB : second.nodeA);
  second.lane = uint8_t(laneConvert(uint32_t(m1.lanes), lane, uint32_t(m2.lanes), m2.slow != 0) & 7);
}

// Sets intercept, the control point of the piece's curve, and the indicator flags for the turn at
// targets[1].nodeB; the indicators stay off where that node has fewer than three links.
void AISpline::computeIntercept(const RoadNetwork& network) {
  int32_t p[4][3];
  for (int i = 0; i < 4; ++i) worldPos(network, targets[i], jitterSeed, p[i]);
  const int turnNode = targets[1].nodeB;
  int64_t turn = 0;

  if (straightPiece()) {
    intercept[0] = int32_t((int64_t{p[1][0]} + p[2][0]) >> 1);
    intercept[1] = int32_t((int64_t{p[1][1]} + p[2][1]) >> 1);
    int32_t after[2], d1[2], d2[2];
    network.pos2d(targets[3].nodeB, after);
    planarUnit4096(int64_t{p[2][0]} - p[1][0], int64_t{p[2][1]} - p[1][1], d1);
    planarUnit4096(int64_t{after[0]} - p[2][0], int64_t{after[1]} - p[2][1], d2);
    turn = cross(d1[0], d1[1], d2[0], d2[1]) >> 12;
  } else if (targets[1].nodeB == targets[2].nodeA && targets[2].nodeB == targets[1].nodeA) {
    // Turning back along the same link: round the node itself.
    network.pos2d(turnNode, intercept);
    indicateClockwise = network.linkCount(turnNode) >= 3 ? 1 : 0;
    indicateCounterClockwise = 0;
    return;
  } else {
    // u points back from the entry toward targets[0], and v points forward from the exit toward
    // targets[3]. A zero vector takes the piece's own direction instead, so both units are
    // defined.
    int64_t ux = int64_t{p[0][0]} - p[1][0], uy = int64_t{p[0][1]} - p[1][1];
    if (ux == 0 && uy == 0) ux = int64_t{p[1][0]} - p[2][0], uy = int64_t{p[1][1]} - p[2][1];
    int64_t vx = int64_t{p[3][0]} - p[2][0], vy = int64_t{p[3][1]} - p[2][1];
    if (vx == 0 && vy == 0) vx = int64_t{p[2][0]} - p[1][0], vy = int64_t{p[2][1]} - p[1][1];
    int32_t u[2], v[2];
    planarUnit4096(ux, uy, u);
    planarUnit4096(vx, vy, v);
    const int64_t k = cross(u[0], u[1], v[0], v[1]);
    const int64_t midX = (int64_t{p[1][0]} + p[2][0]) >> 1, midY = (int64_t{p[1][1]} + p[2][1]) >> 1;
    int64_t x = midX, y = midY;
    // k is the cross product of two 4096 unit vectors, in 4096²; below kParallel the lines count
    // as parallel and the midpoint of entry and exit is kept.
    if (std::llabs(k) >= kParallel) {
      // Where the incoming line meets the outgoing one.
      const int64_t s = cross(u[0], u[1], int64_t{p[2][0]} - p[1][0], int64_t{p[2][1]} - p[1][1]) / k * 4096;
      x = p[2][0] - ((s * v[0]) >> 12);
      y = p[2][1] - ((s * v[1]) >> 12);
      const bool aheadOfEntry = (x - p[1][0]) * u[0] + (y - p[1][1]) * u[1] >= 0;
      const bool beyondExit = (x - p[2][0]) * v[0] + (y - p[2][1]) * v[1] >= 0;
      // The crossing is kept only when it lies past the entry, away from targets[0], and before
      // the exit along v; otherwise the curve bends about the midpoint.
      if (aheadOfEntry || beyondExit) x = midX, y = midY;
    }
    intercept[0] = int32_t(x);
    intercept[1] = int32_t(y);
    // This equals cross(−u, v) >> 12: the sine of the turn from the incoming to the outgoing
    // direction, positive counterclockwise.
    turn = (int64_t{u[1]} * v[0] - int64_t{u[0]} * v[1]) >> 12;
  }

  indicateClockwise = indicateCounterClockwise = 0;
  if (network.linkCount(turnNode) < 3) return;
  if (turn >= kTurnIndicate) indicateCounterClockwise = 1;
  if (turn <= -kTurnIndicate) indicateClockwise = 1;
}

// A straight's length is the planar node-to-node length times the fraction span; a 40-unit link
// from 0 to 3276 gives 163840 × 3276 >> 12 = 131040. A curve's length is the sum of ten chords
// between samples t = 0, 409, …, 4090, lane offsets included.
void AISpline::computeDistance(const RoadNetwork& network) {
  if (straightPiece()) {
    int32_t a[2], b[2];
    network.pos2d(targets[1].nodeA, a);
    network.pos2d(targets[1].nodeB, b);
    const int64_t dx = int64_t{b[0]} - a[0], dy = int64_t{b[1]} - a[1];
    const int64_t length = sqrtTrunc(dx * dx + dy * dy);
    pieceLength = int32_t((length * (fraction4096(targets[2]) - fraction4096(targets[1]))) >> 12);
    return;
  }
  int32_t p1[3], p2[3];
  worldPos(network, targets[1], jitterSeed, p1);
  worldPos(network, targets[2], jitterSeed, p2);
  int64_t sum = 0;
  int32_t last[2];
  quadraticPoint(p1, intercept, p2, 0, last);
  for (int i = 1; i < kCurveSamples; ++i) {
    int32_t q[2];
    quadraticPoint(p1, intercept, p2, i * kCurveStep, q);
    const int64_t dx = int64_t{q[0]} - last[0], dy = int64_t{q[1]} - last[1];
    sum += sqrtTrunc(dx * dx + dy * dy);
    last[0] = q[0];
    last[1] = q[1];
  }
  pieceLength = int32_t(sum);
}

void AISpline::set(const RoadNetwork& network, int from, int to, int fraction4096In, int lane, int sourceLanes,
                   bool allowRestricted, int seed) {
  jitterSeed = seed;
  dirty = 1;
  lowStart = network.nodes[size_t(from)].z < kLowRoadZ ? 1 : 0;
  setLink(network, targets[0], from, to, 0, 0, 0);

  const RoadNetwork::NodeMeta m = network.meta(governingNode(network, from, to));
  const int g = laneConvert(uint32_t(sourceLanes), lane, uint32_t(m.lanes), m.slow != 0);
  int h = g;
  int fraction = fraction4096In;
  // Example: a slow 4-lane road with converted lane 3 runs lane 0 from to toward from, and
  // fraction 1000 becomes 3096.
  if (m.slow && g >= m.lanes / 2) {
    // A slow road's far lanes run the link the other way.
    h = m.lanes - 1 - g;
    fraction = 4096 - fraction;
    std::swap(from, to);
  }
  setLink(network, targets[1], from, to, 0, h, 1);
  setLink(network, targets[2], from, to, 4096, h, 1);

  int next = to;
  if (!randomNode(network, next, from, &targets[2].lane, governingNode(network, from, to), allowRestricted, false))
    next = from;
  fixUpTuplet(network, from, to, next, 2, h);
  computeIntercept(network);
  computeDistance(network);

  // e is the piece's end in 4096ths of the link, so the start fraction over e is the ratio along
  // the piece. Example: fraction 3000 with e 3276 gives 3750, while a fraction past e carries into
  // later pieces.
  const int64_t e = int64_t{targets[2].fraction} * 4096 / 10000;
  if (e == 0) {
    ratio = 4096;
    return;
  }
  int moved = 0;
  const int64_t r = carry(network, int64_t{uint16_t(fraction)} * 4096 / e, INT_MAX, allowRestricted, moved);
  ratio = int16_t(std::min<int64_t>(r, 4096));
}

void AISpline::shuffleDown(const RoadNetwork& network, bool allowRestricted) {
  targets[0] = targets[1];
  targets[1] = targets[2];
  targets[2] = targets[3];
  dirty = 1;
  // Equal start nodes mean the new piece runs along one link: its end moves from the link's end to
  // the next corner's entry, and targets[3] becomes that corner's exit. Otherwise the new piece is
  // the corner itself.
  if (targets[2].nodeA == targets[1].nodeA) {
    // The far node of the link is next: choose where to go from it.
    const LinkTarget end = targets[2];
    int next = end.nodeB;
    const int laneNode = end.profileAtB ? end.nodeB : end.nodeA;
    if (!randomNode(network, next, end.nodeA, &targets[2].lane, laneNode, allowRestricted, false)) next = end.nodeA;
    fixUpTuplet(network, end.nodeA, end.nodeB, next, 2, end.lane);
  } else {
    // A placeholder at the end of the outgoing link until the next corner.
    const LinkTarget& end = targets[2];
    targets[3] = {end.nodeA, end.nodeB, 10000, end.lane, 1, end.profileAtB};
  }
  computeIntercept(network);
  computeDistance(network);
}

void AISpline::shuffleDownAtBaseRatio(const RoadNetwork& network, bool allowRestricted) {
  shuffleDown(network, allowRestricted);
  ratio = int16_t(fraction4096(targets[1]));
}

// Each whole piece in r moves the window once, and the rest is rescaled by old length / new length
// so the distance is kept. Example: r 5000 leaving a 10-unit piece for a 20-unit one becomes 904 ×
// 10 / 20 = 452. moved counts across calls and caps the moves at maxMoves.
int64_t AISpline::carry(const RoadNetwork& network, int64_t r, int maxMoves, bool allowRestricted, int& moved) {
  while (r > 4096 && moved < maxMoves) {
    const int64_t previous = pieceLength;
    shuffleDown(network, allowRestricted);
    ++moved;
    if (pieceLength == 0) return 4096;
    r = (r - 4096) * previous / pieceLength;
  }
  return r;
}

// Example: one unit (4096) on a piece 20 × 4096 long adds 204 to ratio. Returns true when the
// window moved, including when zero-length pieces were skipped.
bool AISpline::inc(const RoadNetwork& network, int32_t distance, bool allowRestricted) {
  constexpr int kMaxMoves = 8;
  bool moved = false;
  if (pieceLength == 0) {
    for (int i = 0; i < kMaxMoves && pieceLength == 0; ++i) shuffleDown(network, allowRestricted);
    if (pieceLength == 0) {
      ratio = 0;
      return true;
    }
    ratio = 0;
    moved = true;
  }
  int64_t r = ratio + (mul2p32(distance) / pieceLength >> 20);
  int moves = 0;
  r = carry(network, r, kMaxMoves, allowRestricted, moves);
  // Past the eighth piece the rest of the distance is dropped at the end of
  // the piece rather than wrapping the 16-bit ratio.
  ratio = int16_t(std::min<int64_t>(r, 4096));
  return moved || moves > 0;
}

void AISpline::getPosAndDir(const RoadNetwork& network, int32_t pos[2], int32_t dir[2]) {
  // set() and shuffleDown() mark dirty; the lane-offset ends are recomputed only then.
  if (dirty) {
    int32_t p[3];
    worldPos(network, targets[1], jitterSeed, p);
    cachedStart[0] = p[0];
    cachedStart[1] = p[1];
    worldPos(network, targets[2], jitterSeed, p);
    cachedEnd[0] = p[0];
    cachedEnd[1] = p[1];
    dirty = 0;
  }
  const int64_t t = ratio;
  if (straightPiece()) {
    for (int i = 0; i < 2; ++i)
      pos[i] = int32_t(((int64_t{cachedStart[i]} * (4096 - t)) >> 12) + ((int64_t{cachedEnd[i]} * t) >> 12));
    int64_t dx = int64_t{cachedEnd[0]} - cachedStart[0], dy = int64_t{cachedEnd[1]} - cachedStart[1];
    if (dx == 0 && dy == 0) {
      int32_t before[3];
      worldPos(network, targets[0], jitterSeed, before);
      dx = int64_t{cachedStart[0]} - before[0];
      dy = int64_t{cachedStart[1]} - before[1];
    }
    planarUnit4096(dx, dy, dir);
    return;
  }
  quadraticPoint(cachedStart, intercept, cachedEnd, int(t), pos);
  int64_t d[2];
  for (int i = 0; i < 2; ++i)
    d[i] = ((int64_t{intercept[i]} * (-4 * (t - 2048))) >> 12) + ((int64_t{cachedStart[i]} * (2 * t - 8192)) >> 12) +
           ((int64_t{cachedEnd[i]} * 2 * t) >> 12);
  planarUnit4096(d[0], d[1], dir);
}

// Sets ratio to the point's nearest place on the piece and returns the distance to it. A curve is
// tried only at its eleven samples, using the planar offset plus the point's whole z; if no
// squared distance is below kProjectReach, it gives ratio 0 and 0. A straight is projected in 3D
// and clamped to 0..4091; halfway along gives 2048.
int32_t AISpline::project(const RoadNetwork& network, const int32_t point[3]) {
  int32_t p1[3], p2[3];
  worldPos(network, targets[1], jitterSeed, p1);
  worldPos(network, targets[2], jitterSeed, p2);
  if (!straightPiece()) {
    const int64_t height2 = int64_t{point[2]} * point[2];
    int64_t best = kProjectReach;
    int bestT = -1;
    for (int i = 0; i < kCurveSamples; ++i) {
      int32_t q[2];
      quadraticPoint(p1, intercept, p2, i * kCurveStep, q);
      const int64_t dx = int64_t{q[0]} - point[0], dy = int64_t{q[1]} - point[1];
      const int64_t d2 = dx * dx + dy * dy + height2;
      if (d2 < best) best = d2, bestT = i * kCurveStep;
    }
    if (bestT < 0) {
      ratio = 0;
      return 0;
    }
    ratio = int16_t(bestT);
    return int32_t(sqrtTrunc(best));
  }

  int64_t v[3], w[3];
  for (int i = 0; i < 3; ++i) v[i] = int64_t{p2[i]} - p1[i], w[i] = int64_t{point[i]} - p1[i];
  const int64_t ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  const int64_t vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (vv == 0) {
    ratio = 0;
    return int32_t(sqrtTrunc(ww));
  }
  const int64_t length = sqrtTrunc(vv);
  int64_t dot = 0;
  for (int i = 0; i < 3; ++i) dot += (mul2p32(v[i]) / length >> 20) * w[i];
  const int64_t t = std::clamp<int64_t>(mul2p32(dot >> 12) / length >> 20, 0, kProjectLast);
  ratio = int16_t(t);
  const int64_t along = (t * length) >> 12;
  return int32_t(sqrtTrunc(ww - along * along));
}

bool AISpline::journeyStraight(const RoadNetwork& network) const {
  int32_t p1[3], p2[3], p3[3], a[3], b[3];
  worldPos(network, targets[1], jitterSeed, p1);
  worldPos(network, targets[2], jitterSeed, p2);
  worldPos(network, targets[3], jitterSeed, p3);
  spatialUnit4096F(int64_t{p3[0]} - p2[0], int64_t{p3[1]} - p2[1], int64_t{p3[2]} - p2[2], a);
  spatialUnit4096F(int64_t{p2[0]} - p1[0], int64_t{p2[1]} - p1[1], int64_t{p2[2]} - p1[2], b);
  return int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2] > kStraightAhead;
}

// The indicator shows on corners and over the last 10 units of a straight.
bool AISpline::indicatorWindowOpen() const {
  if (!indicateClockwise && !indicateCounterClockwise) return false;
  if (pieceLength == 0) return false;
  if (straightPiece()) {
    // tenUnits is 10 units in 4096ths of the piece; with a 40-unit piece it is 1024, so the window
    // opens once ratio passes the end fraction minus 1024.
    const int64_t tenUnits = ((int64_t{10} << 44) / pieceLength) >> 20;
    if (fraction4096(targets[2]) - tenUnits >= ratio) return false;
  }
  return true;
}

bool AISpline::shouldIndicate(bool& out) const {
  if (!indicatorWindowOpen()) return false;
  out = indicateClockwise != 0;
  return true;
}

void AISpline::yokeIndicators(bool& first, bool& second) const {
  first = second = false;
  if (targets[1].nodeA < 0 || targets[2].nodeA < 0 || !indicatorWindowOpen()) return;
  first = indicateClockwise != 0;
  second = !first;
}

// Returns true when a vehicle on a straight toward a signalled node must hold, with stopDistance
// then 1 to 8 units and no more than the stop line's own distance from the node. A one-link node
// sets deadEnd and stopDistance and returns false.
bool AISpline::tooSlowForHoldingPattern(const RoadNetwork& network, uint32_t tick, int32_t& stopDistance,
                                        bool& deadEnd) {
  stopDistance = 0;
  deadEnd = false;
  if (!straightPiece() || targets[1].nodeA < 0) return false;
  const int a = targets[1].nodeA, b = targets[1].nodeB;
  if (!(network.nodes[size_t(b)].flags & RoadNetwork::kSignal)) return false;
  if ((network.nodes[size_t(a)].flags & RoadNetwork::kSignal) && pieceLength <= 3 * 4096) return false;

  int32_t pos[2], dir[2], bp[3];
  getPosAndDir(network, pos, dir);
  network.pos(b, bp);
  const int64_t dx = int64_t{bp[0]} - pos[0], dy = int64_t{bp[1]} - pos[1];
  const int links = network.linkCount(b);
  if (links != 1) {
    // The approaches along one axis hold while the other axis has its turn.
    const uint32_t phase = tick & 1023;
    if (phase < 384 && std::llabs(dy) > std::llabs(dx)) return false;
    if (phase >= 512 && phase < 896 && std::llabs(dy) <= std::llabs(dx)) return false;
  }
  const int64_t stop = (int64_t{network.meta(b).width} + 5) * 4096;
  const int64_t d = sqrtTrunc(dx * dx + dy * dy + int64_t{bp[2]} * bp[2]) - stop;
  if (d < 4096 || d > 32768) return false;
  stopDistance = int32_t(std::min(d, stop));
  if (links == 1) {
    deadEnd = true;
    return false;
  }
  return true;
}
