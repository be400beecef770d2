/*
 * Spreads periodic work over a 64-frame cycle, builds a fixed-point camera frame for visibility
 * tests, tracks which world sectors are loaded through hold counts, and keeps the local area's two
 * bounded lists of pavement and road links that cross a 100-unit circle around a point.
 * FrameScheduler bins count how many schedules run at each phase, and LocalArea::reset registers
 * its own 16-tick schedule there before update runs on it. Pavement links are read only from
 * loaded sectors, so WorldSectors state decides what LocalArea sees, and dropInvalid prunes links
 * whose sectors have gone. createPosition and nearestNodePosition read the lists, the former using
 * CameraView::canSee to stay out of sight.
 */
#include "world/localarea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"

// ---------------------------------------------------------------------------
// Frame scheduler.

namespace {

// Must stay a power of two, since every walk wraps with & (kBins - 1).
constexpr int kBins = 64;

// Periods are powers of two up to the cycle; anything else is taken as the
// whole cycle so that the walks below always come back to their start.
int cyclePeriod(int period) { return period >= 1 && period <= kBins && (kBins % period) == 0 ? period : kBins; }

}  // namespace

// Only the counts are cleared; schedules keep their period and phase, so a later setTiming on an
// older schedule subtracts from zeroed bins.
void FrameScheduler::reset() { std::fill(std::begin(bins), std::end(bins), int8_t{0}); }

// Adds amount to every bin the schedule runs in, stepping by its period from its phase until the
// walk returns; period 16 at phase 3 touches bins 3, 19, 35 and 51. The counts are int8_t and wrap
// past 127. The loop ends on the start bin, so the value returned is always phase & 63.
int FrameScheduler::add(const Schedule& schedule, int amount) {
  const int step = cyclePeriod(schedule.period);
  int bin = schedule.phase & (kBins - 1);
  do {
    bins[bin] = static_cast<int8_t>(bins[bin] + amount);
    bin = (bin + step) & (kBins - 1);
  } while (bin != (schedule.phase & (kBins - 1)));
  return bin;
}

// lowestBin picks a phase over the whole cycle; the modulo folds it into [0, step), which names
// the same set of bins because the walk repeats every step. The normalised period is stored, so a
// requested period of 12 is kept as 64.
void FrameScheduler::create(Schedule& schedule, int period) {
  const int step = cyclePeriod(period);
  schedule.period = static_cast<uint8_t>(step);
  schedule.phase = static_cast<uint8_t>(lowestBin(step) % step);
  add(schedule, 1);
}

// The old registration is removed first so its own load does not steer the new phase; the schedule
// must already be registered with its current period and phase, or the counts go out of step.
void FrameScheduler::setTiming(Schedule& schedule, int period) {
  add(schedule, -1);
  create(schedule, period);
}

// load[i] is the total count of the bins a schedule at phase i would run in, so with step 16
// phases i and i + 16 get equal loads. Only phases at the least load score 1 before the run
// scoring below.
int FrameScheduler::lowestBin(int period) const {
  const int step = cyclePeriod(period);
  int load[kBins];
  for (int i = 0; i < kBins; ++i) {
    load[i] = 0;
    int bin = i;
    do {
      load[i] += bins[bin];
      bin = (bin + step) & (kBins - 1);
    } while (bin != i);
  }
  const int least = *std::min_element(std::begin(load), std::end(load));
  int score[kBins];
  for (int i = 0; i < kBins; ++i) score[i] = load[i] == least ? 1 : 0;

  // Each run of least loaded phases scores half its length at its middle.
  // The scan starts at phase 0 and ends back at the first run; a run met
  // where the scan is about to end keeps its marks.
  int first = -1;
  int phase = 0;
  // Bounded at two laps so the scan ends even if no run leads back to first. Example: least-loaded
  // phases 5 to 8 form a run of length 4, which leaves 0 at 5, 6 and 8 and 2 at 7; a lone phase
  // scores 0.
  for (int visited = 0; visited < 2 * kBins; ++visited) {
    if (first >= 0 && phase == first) break;
    if (!score[phase]) {
      phase = (phase + 1) & (kBins - 1);
      continue;
    }
    const int start = phase;
    if (first < 0) {
      first = start;
    } else if (start == ((first - 1) & (kBins - 1))) {
      break;
    }
    int length = 1;
    bool stop = false;
    for (;;) {
      // With the first run at phase 0, a run reaching phase 63 joins it across the wrap, so the
      // scan stops and that run keeps its marks of 1.
      if (phase == kBins - 1 && first == 0) {
        stop = true;
        break;
      }
      const int next = (phase + 1) & (kBins - 1);
      // Reaching first also ends a run, so no run overlaps the first run's marks.
      if (!score[next] || next == first) {
        phase = next;
        break;
      }
      phase = next;
      ++length;
    }
    if (stop) break;
    for (int k = 0; k < length; ++k) score[(start + k) & (kBins - 1)] = 0;
    score[(start + length / 2) & (kBins - 1)] = length / 2;
  }

  // Ties keep the lowest phase; if no phase scores above 0, phase 0 is returned.
  int best = 0;
  for (int i = 1; i < kBins; ++i)
    if (score[i] > score[best]) best = i;
  return best;
}

// ---------------------------------------------------------------------------
// Camera view.

namespace {

constexpr float kAngleToRadians = 9.587378e-5f;  // 2π / 65536 as a float

// A sine of a 16-bit angle, in floats, truncated to 4.12.
int32_t sine412(int angle) {
  // Truncates toward zero, so results lie in [-4096, 4096].
  return static_cast<int32_t>(std::sin(static_cast<float>(angle) * kAngleToRadians) * 4096.0f);
}

// The smallest cosine of the half field of view the view accepts: below it
// the divisions of `set` lose their meaning or divide by zero.
constexpr int32_t kMinCosine = 64;

// |x| as the view compares it: -x - 1 for negative x.
int64_t magnitude(int64_t x) { return x >= 0 ? x : -x - 1; }

}  // namespace

// Stores the pose, then derives the 4.12 axes right, up and back, the secant of the half field of
// view and the vertical and horizontal half-view tangents that canSee compares against. Angles are
// 16-bit turns, 0x4000 being a quarter turn.
void CameraView::set(const int32_t* pos, uint16_t yawAngle, uint16_t pitchAngle, int viewWidth, int viewHeight,
                     uint16_t halfFov) {
  std::copy(pos, pos + 3, position);
  yaw = yawAngle;
  pitch = pitchAngle;
  width = viewWidth;
  height = viewHeight;

  const int signedYaw = static_cast<int16_t>(yawAngle);
  const int32_t sy = sine412(signedYaw);
  // Cosine taken as the sine a quarter turn on.
  const int32_t cy = sine412(signedYaw + 0x4000);
  // p is -0x4000 - pitch wrapped to 16 bits: pitch 0 gives p = -0x4000, so sp is about -4096 and
  // cp about 0, leaving up along +z and back in the horizontal plane, opposite (sy, cy).
  const int p = static_cast<int16_t>(static_cast<uint16_t>(-0x4000 - pitchAngle));
  const int32_t sp = sine412(p);
  const int32_t cp = sine412(p + 0x4000);

  right[0] = static_cast<int16_t>(cy);
  right[1] = static_cast<int16_t>(-sy);
  right[2] = 0;
  up[0] = static_cast<int16_t>((cp * sy) >> 12);
  up[1] = static_cast<int16_t>((cp * cy) >> 12);
  up[2] = static_cast<int16_t>(-sp);
  back[0] = static_cast<int16_t>((sy * sp) >> 12);
  back[1] = static_cast<int16_t>((cy * sp) >> 12);
  back[2] = static_cast<int16_t>(cp);

  // co is the cosine of halfFov in 4.12, floored at kMinCosine; secant = 2^24 / co is its
  // reciprocal in 4.12, e.g. halfFov 0x2000 gives co 2896 and secant 5793.
  const int64_t co = std::max<int32_t>(static_cast<int16_t>(sine412(halfFov + 0x4000)), kMinCosine);
  secant = static_cast<int16_t>(0x1000000 / co);
  const int64_t coSquared = (co * co) >> 12;
  const int64_t q = ((4096 - coSquared) << 32) / coSquared;
  // q is (1 - cos²) / cos², the squared tangent, in 32-bit fraction units; the shifts leave it in
  // 24-bit units with the low 12 bits cleared, so its square root is the tangent in 4.12. For co
  // 2896: coSquared 2047, tanSquared 16793600, tanHigh 4097.
  const int64_t tanSquared = ((q << 12) >> 20) & ~int64_t{0xFFF};
  tanHigh = static_cast<int16_t>(static_cast<int32_t>(std::sqrt(static_cast<double>(tanSquared))));

  // Aspect ratio in 4.12, height floored at 1; 320 by 240 gives 5461, and tanWide is the
  // horizontal tangent that follows from it.
  const int32_t aspect = static_cast<int16_t>((viewWidth << 12) / std::max(viewHeight, 1));
  tanWide = static_cast<int16_t>(static_cast<uint32_t>(aspect * tanHigh) >> 12);
}

// Projects the offset onto the three axes, depth running along -back, and accepts a sphere when
// both its vertical and horizontal offsets lie within tangent times depth, widened by secant times
// radius so the sphere's edge counts. Points behind the camera get a negative bound and fail
// unless the radius makes up for it.
bool CameraView::canSee(const int32_t* point, int32_t radius) const {
  const int64_t d[3] = {int64_t{point[0]} - position[0], int64_t{point[1]} - position[1],
                        int64_t{point[2]} - position[2]};
  const auto dot = [&d](const int16_t* axis) { return axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2]; };
  const int64_t depth = -dot(back) >> 12;
  const int64_t v = dot(up) >> 12;
  const int64_t h = dot(right) >> 12;
  const int64_t slack = int64_t{secant} * radius;
  if (magnitude(v) > ((tanHigh * depth + slack) >> 12)) return false;
  return magnitude(h) <= ((tanWide * depth + slack) >> 12);
}

// ---------------------------------------------------------------------------
// Chord test.

bool ChordCircle(const int32_t* a, const int32_t* b, const int32_t* centre, int32_t radius, uint16_t& enter,
                 uint16_t& leave, int32_t& length) {
  // Works in x and y only; length is the horizontal length of a -> b in 1/4096 units, set even
  // when the test fails, and segments under one unit are rejected.
  const int64_t dx = int64_t{b[0]} - a[0];
  const int64_t dy = int64_t{b[1]} - a[1];
  length = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  if (length <= 4095) return false;

  // In 1/128 units so that the squares stay in range.
  const int64_t dxs = dx >> 5;
  const int64_t dys = dy >> 5;
  const int64_t ex = (int64_t{a[0]} - centre[0]) >> 5;
  const int64_t ey = (int64_t{a[1]} - centre[1]) >> 5;
  const int64_t rs = radius >> 5;
  const int64_t qa = static_cast<int32_t>((dys * dys + dxs * dxs) >> 12);
  const int64_t qb = static_cast<int32_t>((dys * ey + dxs * ex) >> 12);
  const int64_t qc = static_cast<int32_t>(((rs + ex) * (ex - rs) + ey * ey) >> 12);
  // The circle meets the line at fractions t solving qa·t² + 2·qb·t + qc = 0, so the roots are
  // (-qb ± √disc) / qa; qc is |a - centre|² - r² because (rs + ex)(ex - rs) = ex² - rs².
  const int64_t disc = qb * qb - qc * qa;
  if (qa == 0 || disc < 0) return false;

  // inv is 2^24 / qa, so the roots come out as 4.12 fractions of the segment. Example: a (0,0), b
  // (10,0), centre (5,0), radius 2 units give qa 400, qb -200, qc 84, disc 6400, inv 41943, t0
  // 1228 and t1 2867, near 0.3 and 0.7.
  const int64_t inv = ((int64_t{1} << 44) / qa) >> 20;
  const int64_t s = static_cast<uint32_t>(std::sqrt(static_cast<double>(disc)));
  const int64_t t0 = (((-qb * 4096 - s * 4096) >> 12) * inv) >> 12;
  const int64_t t1 = (((s * 4096 - qb * 4096) >> 12) * inv) >> 12;
  // t1 is never below t0, so this asks whether [t0, t1] overlaps [0, 4096]; enter and leave are
  // then clipped to the segment, 0 and 4096 meaning it starts or ends inside.
  const bool meets = t0 < 0 ? t1 >= 0 : (t0 <= 4096 || t1 <= 4096);
  if (!meets) return false;
  enter = static_cast<uint16_t>(std::clamp<int64_t>(t0, 0, 4096));
  leave = static_cast<uint16_t>(std::clamp<int64_t>(t1, 0, 4096));
  return true;
}

// ---------------------------------------------------------------------------
// World sectors.

namespace {

// Sectors are 50-unit squares with the grid's corner 3500 units west and 2500 south of 0, so world
// (0,0) falls in column 70, row 50.
constexpr int kSectorUnits = 50;
constexpr int kGridLeft = 3500;    // units west of 0
constexpr int kGridBottom = 2500;  // units south of 0

// Column-major, so index / kRows and index % kRows recover x and y, as addRoads and
// setAdditionalAreas do.
int indexOf(int x, int y) { return x * WorldSectors::kRows + y; }

}  // namespace

// Drops the 12 fraction bits, shifts into grid space and clamps, so points off the grid land in
// the nearest edge sector; the row is also returned.
int WorldSectors::sectorOf(int32_t px, int32_t py, int& x, int& y) {
  const int32_t ux = px >> 12;
  const int32_t uy = py >> 12;
  x = std::clamp((ux + kGridLeft) / kSectorUnits, 0, kColumns - 1);
  y = std::clamp((uy + kGridBottom) / kSectorUnits, 0, kRows - 1);
  return y;
}

// True when q's sector lies in the rectangle of sectors covered by the square of half-side r round
// point.
bool WorldSectors::inBox(const int32_t* point, int32_t r, int32_t qx, int32_t qy) {
  int x0, y0, x1, y1, x, y;
  sectorOf(point[0] - r, point[1] - r, x0, y0);
  sectorOf(point[0] + r, point[1] + r, x1, y1);
  sectorOf(qx, qy, x, y);
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

void WorldSectors::reset() {
  std::fill(std::begin(held), std::end(held), uint8_t{0});
  std::fill(std::begin(loaded), std::end(loaded), uint8_t{0});
  loadedList.clear();
  additional.clear();
  critical = 0;
  heldSector = -1;
}

// The unsigned casts reject negative coordinates too.
bool WorldSectors::isLoaded(int x, int y) const {
  if (static_cast<unsigned>(x) >= kColumns || static_cast<unsigned>(y) >= kRows) return false;
  return loaded[indexOf(x, y)] != 0;
}

bool WorldSectors::loadedAt(int32_t px, int32_t py) const {
  int x, y;
  sectorOf(px, py, x, y);
  return isLoaded(x, y);
}

// Ignores out-of-range and already loaded indices, so loadedList holds each loaded sector once, in
// load order.
void WorldSectors::load(int index) {
  if (index < 0 || index >= kSectors || loaded[index]) return;
  loaded[index] = 1;
  loadedList.push_back(static_cast<uint16_t>(index));
}

// Moves the single hold to the sector under (px, py); the old sector is only released, and
// unloading waits for collect.
int WorldSectors::hold(int32_t px, int32_t py) {
  int x, y;
  sectorOf(px, py, x, y);
  const int index = indexOf(x, y);
  if (index == heldSector) return index;
  if (heldSector >= 0) --held[heldSector];
  load(index);
  ++held[index];
  heldSector = index;
  return index;
}

// Adds delta to the hold counts of the 3 × 3 block round (x, y), clipped at the grid edges,
// loading those sectors when delta is positive. Each -1 must follow a +1 on the same block, as the
// counts are uint8_t.
void WorldSectors::area(int x, int y, int delta) {
  for (int column = std::max(x - 1, 0); column <= std::min(x + 1, kColumns - 1); ++column) {
    for (int row = std::max(y - 1, 0); row <= std::min(y + 1, kRows - 1); ++row) {
      const int index = indexOf(column, row);
      if (delta >= 1) load(index);
      held[index] = static_cast<uint8_t>(held[index] + delta);
    }
  }
}

void WorldSectors::updateCriticalArea(const int32_t* focus, const CameraView& view) {
  const int64_t bz = view.back[2];
  if (bz == 0) return;
  // e scales back so that position + e·back / 4096 lands at z = -102400 (-25 units); gx and gy are
  // that point's offset from focus, clamped to 32 units. A level view, back z 0, never reaches
  // that height, hence the early return.
  const int64_t e = (((int64_t{view.position[2]} + 102400) << 32) / -bz) >> 20;
  constexpr int64_t kReach = 0x20000;  // 32 units
  const int64_t gx = std::clamp(view.position[0] - int64_t{focus[0]} - ((e * -view.back[0]) >> 12), -kReach, kReach);
  const int64_t gy = std::clamp(view.position[1] - int64_t{focus[1]} - ((e * -view.back[1]) >> 12), -kReach, kReach);
  int x, y;
  sectorOf(static_cast<int32_t>(focus[0] + gx), static_cast<int32_t>(focus[1] + gy), x, y);
  // packed 0 doubles as no area, so a critical sector at column 0, row 0 is recorded but holds no
  // block.
  const uint16_t packed = static_cast<uint16_t>((x << 8) | y);
  if (packed == critical) return;
  if (critical != 0) area(critical >> 8, critical & 0xFF, -1);
  critical = packed;
  if (critical != 0) area(x, y, 1);
}

// Holds the 3 × 3 block round each distinct sector holding a point and releases blocks of sectors
// no longer named; several points in one sector count once. The binary_search on additional needs
// it sorted, which holds because it is always swapped in from the sorted next.
void WorldSectors::setAdditionalAreas(std::span<const std::array<int32_t, 3>> points) {
  std::vector<uint16_t>& next = nextAdditional;
  next.clear();
  for (const auto& point : points) {
    int x, y;
    sectorOf(point[0], point[1], x, y);
    next.push_back(static_cast<uint16_t>(indexOf(x, y)));
  }
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());

  for (uint16_t index : additional)
    if (!std::binary_search(next.begin(), next.end(), index)) area(index / kRows, index % kRows, -1);
  for (uint16_t index : next)
    if (!std::binary_search(additional.begin(), additional.end(), index)) area(index / kRows, index % kRows, 1);
  additional.swap(next);
}

// Unloads each listed sector whose hold count has fallen to 0; the rest keep their order.
void WorldSectors::collect() {
  std::erase_if(loadedList, [this](uint16_t index) {
    if (held[index] != 0) return false;
    loaded[index] = 0;
    return true;
  });
}

// ---------------------------------------------------------------------------
// Local area.

void LocalArea::reset(FrameScheduler& scheduler) {
  pavementLinks.clear();
  roadLinks.clear();
  spawnCursor = 0;
  roadTurn = pavementRebuilt = idleTick = false;
  // The same registration FrameScheduler::create would make for period 16, done by hand: one count
  // in each of phase, +16, +32 and +48. Nothing here removes an earlier registration, so each
  // reset adds another.
  schedule.period = 16;
  schedule.phase = static_cast<uint8_t>(scheduler.lowestBin(16) & 15);
  for (int k = 0; k < 4; ++k) ++scheduler.bins[schedule.phase + 16 * k];
}

namespace {

using NodeRef = Pedestrians::NodeRef;

// Distances are in 1/4096 units.
constexpr int32_t kLinkRadius = 409600;     // 100 units
constexpr int32_t kNodeReach = 579499;      // about 141.5 units on either axis
constexpr int64_t kNoScore = 409600000;     // above any score a link can have
constexpr uint16_t kNodeUnusable = 0x0003;  // bits 0-1
constexpr uint16_t kBridge = 1u << 7;
constexpr uint16_t kNoSnapping = 1u << 11;
constexpr int kRoadBudget = 48;
constexpr int kLowRoadBudget = 12;   // from nodes below -2 units
constexpr int8_t kLowRoadZ = -4;     // z bytes (1/2 units) below this are low
constexpr int32_t kLowRoadDepth = -8192;

// Bits 2-4 of the flags, so 0 to 7 links.
int linkCountOf(uint16_t flags) { return (flags >> 2) & 7; }

// Path nodes store x and y in 1/8 units and z in 1/2 units.
void nodePosition(int16_t x, int16_t y, int8_t z, int32_t out[3]) {
  out[0] = int32_t(x) * 512;
  out[1] = int32_t(y) * 512;
  out[2] = int32_t(z) * 2048;
}

bool sameNode(const NodeRef& a, const NodeRef& b) { return a.sameNode(b); }

// The path node a pavement reference names, when its sector is in the grid
// and loaded and its cell holds that node.
const Collision::PathNode* pavementNode(Game& game, const NodeRef& ref) {
  if (!game.sectors.isLoaded(ref.cellX, ref.cellY)) return nullptr;
  const Collision::Cell* cell = game.collision.pedPaths(ref.cellX, ref.cellY);
  if (!cell || ref.node >= cell->pedNodes.size()) return nullptr;
  return &cell->pedNodes[ref.node];
}

bool pavementPosition(Game& game, const NodeRef& ref, int32_t out[3]) {
  const Collision::PathNode* node = pavementNode(game, ref);
  if (!node) return false;
  nodePosition(node->x, node->y, node->z, out);
  return true;
}

bool roadExists(const Game& game, const NodeRef& ref) {
  return ref.cellX >= 0 && ref.node < game.roads.nodes.size();
}

// Either kind of reference; the flags are those of the node.
bool endPosition(Game& game, const NodeRef& ref, int32_t out[3], uint16_t& flags) {
  if (ref.onPaths) {
    const Collision::PathNode* node = pavementNode(game, ref);
    if (!node) return false;
    nodePosition(node->x, node->y, node->z, out);
    flags = node->flags;
    return true;
  }
  if (!roadExists(game, ref)) return false;
  game.roads.pos(ref.node, out);
  flags = game.roads.nodes[ref.node].flags;
  return true;
}

// Checks one direction only; callers ask for target -> self so a pair already added from its other
// end is not added again.
bool hasLink(const std::vector<LocalArea::Link>& links, const NodeRef& from, const NodeRef& to) {
  return std::any_of(links.begin(), links.end(),
                     [&](const LocalArea::Link& l) { return sameNode(l.from, from) && sameNode(l.to, to); });
}

}  // namespace

// length times the chord fraction leave - enter, i.e. how much of the link lies inside the circle:
// the 10-unit example above scores 40960 · 1639 >> 12 = 16389, about 4 units.
int64_t LocalArea::score(const Link& link) {
  return (int64_t{link.length} * int16_t(uint16_t(link.leave - link.enter))) >> 12;
}

// On 15 of every 16 ticks only dropInvalid runs; on the tick where (tickCount + phase) & 15 is 15
// one list is rebuilt round the focus, roads and pavement alternating, so each is rebuilt every 32
// ticks. pavementRebuilt is true only for the tick that rebuilt pavement.
void LocalArea::update(Game& game) {
  pavementRebuilt = false;
  idleTick = ((game.tickCount + schedule.phase) & 15) != 15;
  if (idleTick) {
    dropInvalid(game);
    return;
  }
  int32_t focus[3];
  game.focus(focus);
  if (roadTurn) {
    roadLinks.clear();
    addRoads(game, focus);
  } else {
    pavementRebuilt = true;
    pavementLinks.clear();
    addPavement(game, focus);
  }
  roadTurn = !roadTurn;
}

// Rebuilds both lists at once round point; roadTurn is left as is, so update's alternation carries
// on.
void LocalArea::rebuildForFocus(Game& game, const int32_t* point) {
  pavementLinks.clear();
  roadLinks.clear();
  spawnCursor = 0;
  addRoads(game, point);
  addPavement(game, point);
  pavementRebuilt = true;
  idleTick = false;
}

// Appends until kMaxLinks; after that the first link with the lowest score gives way, and only to
// a link scoring strictly higher.
void LocalArea::add(const Link& link, bool toPavement) {
  std::vector<Link>& links = toPavement ? pavementLinks : roadLinks;
  if (links.size() < kMaxLinks) {
    links.push_back(link);
    return;
  }
  int64_t lowest = kNoScore;
  int weakest = -1;
  for (size_t i = 0; i < links.size(); ++i) {
    const int64_t s = score(links[i]);
    if (s < lowest) {
      lowest = s;
      weakest = int(i);
    }
  }
  if (weakest >= 0 && score(link) > lowest) links[size_t(weakest)] = link;
}

// Scans the sectors covering the square of half-side 100 units round point, row by row, taking
// usable nodes within kNodeReach on each axis. It stops before the next sector or node once the
// list is full, so only the remaining targets of the node in hand can still reach add's
// replacement.
void LocalArea::addPavement(Game& game, const int32_t* point) {
  int x0, y0, x1, y1;
  WorldSectors::sectorOf(point[0] - kLinkRadius, point[1] - kLinkRadius, x0, y0);
  WorldSectors::sectorOf(point[0] + kLinkRadius, point[1] + kLinkRadius, x1, y1);
  for (int row = y0; row <= y1; ++row) {
    for (int column = x0; column <= x1; ++column) {
      if (pavementLinks.size() >= kMaxLinks) return;
      if (!game.sectors.isLoaded(column, row)) continue;
      const Collision::Cell* cell = game.collision.pedPaths(column, row);
      if (!cell) continue;
      for (size_t j = 0; j < cell->pedNodes.size(); ++j) {
        if (pavementLinks.size() >= kMaxLinks) return;
        const Collision::PathNode& node = cell->pedNodes[j];
        if (node.flags & kNodeUnusable) continue;
        int32_t a[3];
        nodePosition(node.x, node.y, node.z, a);
        if (std::abs(int64_t{a[0]} - point[0]) > kNodeReach || std::abs(int64_t{a[1]} - point[1]) > kNodeReach)
          continue;

        const NodeRef self{int16_t(column), int16_t(row), uint16_t(j), 1};
        std::vector<NodeRef>& targets = targets_;
        targets.clear();
        const int count = linkCountOf(node.flags);
        // A node's links are entries first to first + count - 1 of the cell's pedList, each naming
        // a node of the same cell; out-of-range entries are skipped.
        for (int e = node.first; e < node.first + count; ++e) {
          if (size_t(e) >= cell->pedList.size() || cell->pedList[size_t(e)] >= cell->pedNodes.size()) continue;
          targets.push_back(NodeRef{int16_t(column), int16_t(row), cell->pedList[size_t(e)], 1});
        }
        NodeRef across;
        // A bridge node may also link to the node resolveBridge finds.
        if ((node.flags & kBridge) && game.peds.resolveBridge(game, self, across)) targets.push_back(across);

        for (const NodeRef& target : targets) {
          if (hasLink(pavementLinks, target, self)) continue;
          const Collision::PathNode* far = pavementNode(game, target);
          if (!far || (far->flags & kNodeUnusable)) continue;
          int32_t b[3];
          nodePosition(far->x, far->y, far->z, b);
          Link link{self, target, 0, 0, 0};
          if (ChordCircle(a, b, point, kLinkRadius, link.enter, link.leave, link.length)) add(link, true);
        }
      }
    }
  }
}

// Walks road nodes of loaded sectors in loadedList order, each at most once through visited. Links
// crossing the circle are limited to 48 from nodes at z byte -4 or above and 12 from lower ones,
// and the walk ends once roadLinks is full, so add never replaces here.
void LocalArea::addRoads(Game& game, const int32_t* point) {
  const RoadNetwork& roads = game.roads;
  std::vector<bool>& visited = visited_;
  visited.assign(roads.nodes.size(), false);
  int budgets[2] = {kRoadBudget, kLowRoadBudget};
  for (uint16_t sector : game.sectors.loadedList) {
    const std::vector<uint16_t>* ids = game.collision.roadNodes(sector / WorldSectors::kRows, sector % WorldSectors::kRows);
    if (!ids) continue;
    for (uint16_t b : *ids) {
      if (b >= roads.nodes.size() || visited[b]) continue;
      visited[b] = true;
      const RoadNetwork::Node& node = roads.nodes[b];
      if ((node.flags & kNodeUnusable) || roads.linkCount(b) == 0) continue;
      int& budget = budgets[node.z < kLowRoadZ ? 1 : 0];
      int32_t a[3];
      roads.pos(b, a);
      const NodeRef self{0, 0, b, 0};
      for (int i = 0; i < roads.linkCount(b) && budget > 0; ++i) {
        const int h = roads.linkTarget(b, i);
        if (h < 0 || (roads.nodes[size_t(h)].flags & kNodeUnusable)) continue;
        const NodeRef target{0, 0, uint16_t(h), 0};
        if (hasLink(roadLinks, target, self)) continue;
        int32_t far[3];
        roads.pos(h, far);
        Link link{self, target, 0, 0, 0};
        if (!ChordCircle(a, far, point, kLinkRadius, link.enter, link.leave, link.length)) continue;
        add(link, false);
        --budget;
        if (roadLinks.size() >= kMaxLinks) return;
      }
    }
  }
}

// Pavement links go when either end no longer resolves, for example once its sector is unloaded;
// road links go when an end's index is past the node table. Link order is not kept.
void LocalArea::dropInvalid(Game& game) {
  const auto pavementGone = [&game](const Link& link) {
    return !pavementNode(game, link.from) || !pavementNode(game, link.to);
  };
  const auto roadGone = [&game](const Link& link) {
    return link.from.node >= game.roads.nodes.size() || link.to.node >= game.roads.nodes.size();
  };
  // A removed link takes the place of the last one, which is examined next.
  const auto prune = [](std::vector<Link>& links, const auto& gone) {
    for (size_t i = 0; i < links.size();) {
      if (gone(links[i])) {
        links[i] = links.back();
        links.pop_back();
      } else {
        ++i;
      }
    }
  };
  prune(pavementLinks, pavementGone);
  prune(roadLinks, roadGone);
}

// Walks the pavement links round-robin from the one after spawnCursor, at most once each, looking
// for where a link crosses the circle round centre. A link starting inside gives its exit, one
// ending inside its entry, one crossing twice either at random, and one wholly inside is passed
// over. The point must lie in a loaded sector and be unseen, within one unit, by the camera and by
// other players.
bool LocalArea::createPosition(Game& game, const int32_t* centre, int32_t radius, int32_t* out, NodeRef& from,
                               NodeRef& to) {
  const size_t n = pavementLinks.size();
  if (n == 0) return false;
  size_t m = spawnCursor;
  // m equal to n is kept; the step below wraps it to 0.
  if (m > n) m %= n;
  for (size_t tries = 0; tries < n; ++tries) {
    m = m + 1 < n ? m + 1 : 0;
    spawnCursor = uint16_t(m);
    const Link& link = pavementLinks[m];
    int32_t a[3], b[3];
    if (!pavementPosition(game, link.from, a) || !pavementPosition(game, link.to, b)) continue;
    uint16_t enter = 0, leave = 0;
    int32_t length = 0;
    if (!ChordCircle(a, b, centre, radius, enter, leave, length)) continue;

    int32_t t;
    if (enter == 0) {
      if (leave == 4096) continue;  // wholly inside: no crossing
      t = leave;
    } else if (leave == 4096) {
      t = enter;
    } else {
      t = Rand16Critical(2) == 0 ? enter : leave;
    }

    int32_t u[3];
    // step is u · length / 4096 on each axis, and the point is a + step · t / 4096, t being the
    // 4.12 crossing fraction.
    fixedpoint::spatialUnit4096F(int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2], u);
    int32_t point[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t step = (int64_t{u[i]} * (int64_t{link.length} << 20)) >> 32;
      point[i] = int32_t(a[i] + ((step * t) >> 12));
    }
    if (!game.sectors.loadedAt(point[0], point[1])) continue;
    if (game.cameraView.canSee(point, 4096) || game.multiplayer.seenByOthers(game, point, 4096)) continue;
    std::copy(point, point + 3, out);
    from = link.from;
    to = link.to;
    return true;
  }
  return false;
}

bool LocalArea::nearestNodePosition(Game& game, const int32_t* point, int32_t maxDistance, NodeRef& from, NodeRef& to,
                                    int32_t* out, int32_t& fraction, bool onPavement) const {
  // maxDistance² in 20.12 squared units.
  int64_t best = int64_t{maxDistance} * maxDistance;
  bool found = false;
  for (const Link& link : onPavement ? pavementLinks : roadLinks) {
    int32_t a[3], b[3];
    uint16_t flagsA = 0, flagsB = 0;
    if (!endPosition(game, link.from, a, flagsA) || !endPosition(game, link.to, b, flagsB)) continue;
    if (!onPavement && ((flagsA & kNoSnapping) || (flagsB & kNoSnapping) || a[2] < kLowRoadDepth)) continue;

    const int64_t d[3] = {int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2]};
    const int64_t length = fixedpoint::isqrt64(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0) continue;
    int64_t unit[3];
    // unit is the direction in 4.12, d · 4096 / length; q is the distance along it from a, in the
    // same units as length.
    for (int i = 0; i < 3; ++i) unit[i] = ((d[i] << 32) / length) >> 20;
    const int64_t q = (unit[0] * (int64_t{point[0]} - a[0]) + unit[1] * (int64_t{point[1]} - a[1]) +
                       unit[2] * (int64_t{point[2]} - a[2])) >> 12;
    if (q <= 0 || q >= length) continue;
    int32_t projection[3];
    int64_t distance = 0;
    for (int i = 0; i < 3; ++i) {
      projection[i] = int32_t(a[i] + ((unit[i] * q) >> 12));
      const int64_t e = int64_t{projection[i]} - point[i];
      distance += e * e;
    }
    // Strict, so among equal distances the first link in the list wins.
    if (distance >= best) continue;
    best = distance;
    from = link.from;
    to = link.to;
    std::copy(projection, projection + 3, out);
    // q / length in 4.12: a projection halfway along gives 2048.
    fraction = int32_t(((q << 32) / length) >> 20);
    found = true;
  }
  return found;
}
