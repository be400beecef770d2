#include "population/aispline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "base/fixedpoint.h"
#include "base/random.h"
#include "population/roads.h"

namespace {

constexpr int32_t kUnit = 4096;

// A road graph from node positions (whole units) and link lists.
struct Node {
  int x, y;
  std::vector<int> links;
  uint16_t flags = 0;
};
RoadNetwork makeNetwork(std::initializer_list<Node> nodes) {
  RoadNetwork net;
  for (const Node& n : nodes) {
    const uint16_t count = uint16_t(n.links.size() << RoadNetwork::kLinkCountShift);
    net.nodes.push_back({uint16_t(net.links.size()), uint16_t(n.flags | count), int16_t(n.x * 8), int16_t(n.y * 8), 0, 0});
    for (int l : n.links) net.links.push_back(uint16_t(l));
  }
  return net;
}

TEST(AISplineMaths, PlanarUnitAndQuadraticCurve) {
  int32_t u[2];
  // k = ⌊2^56 / 25⌋ × ⌊√100⌋; (3k + 2^44) >> 45 = 2458, (4k + 2^44) >> 45 = 3277.
  fixedpoint::planarUnit4096(3, 4, u);
  EXPECT_EQ(u[0], 2458);
  EXPECT_EQ(u[1], 3277);
  fixedpoint::planarUnit4096(-3 * kUnit, 0, u);
  EXPECT_EQ(u[0], -4096);
  EXPECT_EQ(u[1], 0);
  fixedpoint::planarUnit4096(0, 0, u);
  EXPECT_EQ(u[0], 0);
  EXPECT_EQ(u[1], 0);

  // At t = 2048: q = 1024, weights 1024 (start), 2048 (control), 1024 (end).
  const int32_t p1[2] = {0, 0}, c[2] = {4096, 0}, p2[2] = {4096, 4096};
  int32_t q[2];
  quadraticPoint(p1, c, p2, 2048, q);
  EXPECT_EQ(q[0], 3072);
  EXPECT_EQ(q[1], 1024);
  quadraticPoint(p1, c, p2, 4096, q);
  EXPECT_EQ(q[0], 4096);
  EXPECT_EQ(q[1], 4096);
}

TEST(AISplineMaths, WorldPositionWithLaneOffsetAndJitter) {
  // Node 3 at the origin, node 5 80 units up +y; an ordinary single-lane
  // road (lane width 2.5 units, jitter step 1/16 unit).
  RoadNetwork net = makeNetwork({{0, 0, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}, {0, 80, {}}});
  LinkTarget t;
  setLink(net, t, 3, 5, 2048, 0, 1);
  EXPECT_EQ(t.fraction, 5000);
  int32_t p[3];
  worldPos(net, t, -1, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 40 * kUnit);
  // Seed 0: ((5 + 0 + 3) & 15) − 7 = 1 step of 0x100 to the left of +y.
  worldPos(net, t, 0, p);
  EXPECT_EQ(p[0], -0x100);
  EXPECT_EQ(p[1], 40 * kUnit);

  // Two lanes: (2 × lane − 1) lane widths, pushed out by the median gap.
  for (int n : {3, 5}) net.nodes[size_t(n)].flags |= RoadNetwork::kTwoLanes;
  setLink(net, t, 3, 5, 2048, 1, 1);
  worldPos(net, t, -1, p);
  EXPECT_EQ(p[0], -(0x2800 + 0x800));
  setLink(net, t, 3, 5, 2048, 0, 1);
  worldPos(net, t, -1, p);
  EXPECT_EQ(p[0], 0x2800 + 0x800);
  t.useLane = 0;
  worldPos(net, t, 0, p);
  EXPECT_EQ(p[0], 0);
}

TEST(AISplineMaths, GoverningNodeOfALink) {
  RoadNetwork net = makeNetwork({{0, 0, {}}, {0, 10, {}}, {0, 20, {}}});
  net.nodes[1].flags |= RoadNetwork::kMajor;  // wider
  net.nodes[2].flags |= RoadNetwork::kSlow;
  EXPECT_EQ(governingNode(net, 0, 1), 0);  // the narrower end
  EXPECT_EQ(governingNode(net, 1, 0), 0);
  EXPECT_EQ(governingNode(net, 2, 1), 1);  // the one that is not slow
  EXPECT_EQ(governingNode(net, 0, 0), 0);
  LinkTarget t;
  setLink(net, t, 1, 0, 0, 9, 1);
  EXPECT_EQ(t.profileAtB, 1);
  EXPECT_EQ(t.lane, 1);  // masked to 0..7
}

TEST(AISpline, CornerFractionsOnLongAndShortLinks) {
  // b's width is 2 units, raised to 8.
  const RoadNetwork net = makeNetwork({{0, 0, {}}, {0, 80, {}}, {80, 80, {}}, {0, 90, {}}, {10, 90, {}}});
  AISpline s;
  s.fixUpTuplet(net, 0, 1, 2, 2, 0);
  // ((327680 − 32768) << 32) / 327680 >> 20 = 3686 → 8999; (8 << 44) / 327680 >> 20 = 409 → 998.
  EXPECT_EQ(s.targets[2].fraction, 8999);
  EXPECT_EQ(s.targets[3].fraction, 998);
  EXPECT_EQ(s.targets[2].nodeA, 0);
  EXPECT_EQ(s.targets[2].nodeB, 1);
  EXPECT_EQ(s.targets[3].nodeA, 1);
  EXPECT_EQ(s.targets[3].nodeB, 2);
  // Links of 10 units: the entry sits at the middle, the exit just before it.
  s.fixUpTuplet(net, 1, 3, 4, 2, 0);
  EXPECT_EQ(s.targets[2].fraction, 5000);
  EXPECT_EQ(s.targets[3].fraction, 4997);
  // Zero-length links.
  s.fixUpTuplet(net, 1, 1, 1, 0, 0);
  EXPECT_EQ(s.targets[0].fraction, 5000);
  EXPECT_EQ(s.targets[1].fraction, 4997);
}

TEST(AISpline, RouteChoiceRespectsLanesClosuresAndDeadEnds) {
  // Coming up +y from node 0 into node 1; from there straight on (2), a
  // 20-degree bend right (3), a left turn (4) and a right turn (5).
  RoadNetwork net = makeNetwork({{0, -80, {1}},
                                 {0, 0, {0, 2, 3, 4, 5}},
                                 {0, 80, {}},
                                 {27, 75, {}},
                                 {-80, 0, {}},
                                 {80, 0, {}}});
  for (int n = 0; n < 6; ++n) net.nodes[size_t(n)].flags |= RoadNetwork::kTwoLanes;
  RandInit(1);
  std::vector<int> seen[2];
  for (int lane = 0; lane < 2; ++lane) {
    const uint8_t l = uint8_t(lane);
    for (int i = 0; i < 60; ++i) {
      int node = 1;
      ASSERT_TRUE(randomNode(net, node, 0, &l, 1, false, false));
      seen[lane].push_back(node);
    }
  }
  auto count = [](const std::vector<int>& v, int n) { return std::count(v.begin(), v.end(), n); };
  EXPECT_EQ(count(seen[1], 2), 60);  // only nearly straight
  EXPECT_EQ(count(seen[0], 4), 0);   // the inner lane may also turn clockwise
  EXPECT_GT(count(seen[0], 2), 0);
  EXPECT_GT(count(seen[0], 3), 0);
  EXPECT_GT(count(seen[0], 5), 0);

  // Without a lane: the forward cone, never a closed node, never back.
  net.nodes[2].flags |= RoadNetwork::kClosed;
  net.nodes[4].flags |= 1;  // restricted class
  for (int i = 0; i < 40; ++i) {
    int node = 1;
    ASSERT_TRUE(randomNode(net, node, 0, nullptr, -1, false, false));
    EXPECT_TRUE(node == 3 || node == 5) << node;
  }
  int node = 1;
  for (int i = 0; i < 40 && node != 4; ++i) {
    node = 1;
    randomNode(net, node, 0, nullptr, -1, true, false);
  }
  EXPECT_EQ(node, 4);  // admitted for police

  // No links: false and the node unchanged; only the way back: a U-turn.
  node = 2;
  EXPECT_FALSE(randomNode(net, node, 1, nullptr, -1, false, false));
  EXPECT_EQ(node, 2);
  node = 0;
  EXPECT_TRUE(randomNode(net, node, 1, nullptr, -1, false, false));
  EXPECT_EQ(node, 1);
}

// Node 0 → 1 (80 units up +y), a right turn at 1 onto 1 → 2, where a
// junction offers straight on (3) or left (4). Node 1 has a closed third
// link so that it counts as a junction.
RoadNetwork cornerAndJunction() {
  return makeNetwork({{0, 0, {1}},
                      {0, 80, {0, 2, 5}},
                      {80, 80, {1, 3, 4}},
                      {160, 80, {}},
                      {80, 160, {}},
                      {-80, 80, {}, RoadNetwork::kClosed}});
}

TEST(AISpline, RailFollowsACornerAndAJunctionWithItsIndicator) {
  const RoadNetwork net = cornerAndJunction();
  RandInit(3);
  AISpline s;
  s.set(net, 0, 1, 0, 0, 6, false, -1);
  ASSERT_TRUE(s.straightPiece());
  EXPECT_EQ(s.ratio, 0);
  EXPECT_EQ(s.targets[2].fraction, 8999);
  EXPECT_EQ(s.targets[3].nodeB, 2);
  // 8999 is 3685 of the link in 4.12: 327680 × 3685 >> 12.
  EXPECT_EQ(s.pieceLength, 294800);
  EXPECT_EQ(s.indicateClockwise, 1);
  EXPECT_EQ(s.indicateCounterClockwise, 0);
  int32_t pos[2], dir[2];
  s.getPosAndDir(net, pos, dir);
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(pos[1], 0);
  EXPECT_EQ(dir[0], 0);
  EXPECT_EQ(dir[1], 4096);

  // The indicator shows once the ratio passes 3685 − ((10 << 44) / 294800
  // >> 20) = 3116.
  bool clockwise = false;
  EXPECT_FALSE(s.shouldIndicate(clockwise));
  EXPECT_FALSE(s.inc(net, 224166, false));
  EXPECT_EQ(s.ratio, 3114);
  EXPECT_FALSE(s.shouldIndicate(clockwise));
  EXPECT_FALSE(s.inc(net, 2 * kUnit, false));
  EXPECT_EQ(s.ratio, 3227);
  ASSERT_TRUE(s.shouldIndicate(clockwise));
  EXPECT_TRUE(clockwise);
  bool first = false, second = true;
  s.yokeIndicators(first, second);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);

  // Onto the corner at node 1. Its control point: u = (0, −4096),
  // v = (4096, 0), s = ⌊(4096 × 32640) / 4096²⌋ × 4096 = 28672, so the
  // intercept is (32640 − 28672, 327680).
  s.ratio = 4090;
  EXPECT_TRUE(s.inc(net, kUnit, false));
  ASSERT_FALSE(s.straightPiece());
  EXPECT_EQ(s.intercept[0], 3968);
  EXPECT_EQ(s.intercept[1], 327680);
  EXPECT_EQ(s.indicateClockwise, 1);
  ASSERT_TRUE(s.shouldIndicate(clockwise));
  int32_t last[2];
  s.getPosAndDir(net, last, dir);
  EXPECT_GT(dir[0], 0);
  EXPECT_GT(dir[1], 0);

  // Along the corner the heading turns from +y to +x.
  int guard = 0;
  while (!s.straightPiece() && guard++ < 100) {
    s.inc(net, kUnit / 2, false);
    s.getPosAndDir(net, pos, dir);
    EXPECT_GE(pos[0], last[0]);
    EXPECT_GE(pos[1], last[1]);
    last[0] = pos[0];
    last[1] = pos[1];
  }
  ASSERT_TRUE(s.straightPiece());
  s.getPosAndDir(net, pos, dir);
  EXPECT_EQ(pos[1], 327680);
  EXPECT_EQ(dir[0], 4096);
  EXPECT_EQ(dir[1], 0);

  // At the junction of node 2 the route goes straight on (no indicator)
  // or left (counter-clockwise).
  const int next = s.targets[3].nodeB;
  ASSERT_TRUE(next == 3 || next == 4) << next;
  EXPECT_EQ(s.indicateClockwise, 0);
  EXPECT_EQ(s.indicateCounterClockwise, next == 4 ? 1 : 0);
  EXPECT_EQ(s.journeyStraight(net), next == 3);
}

TEST(AISpline, BothRoutesAtTheJunctionAreTaken) {
  const RoadNetwork net = cornerAndJunction();
  bool reached[5] = {};
  for (unsigned seed = 0; seed < 30; ++seed) {
    RandInit(seed);
    AISpline s;
    s.set(net, 1, 2, 0, 0, 6, false, -1);
    reached[s.targets[3].nodeB] = true;
  }
  EXPECT_TRUE(reached[3]);
  EXPECT_TRUE(reached[4]);
  EXPECT_FALSE(reached[1]);
}

TEST(AISpline, DeadEndTurnsBackOntoTheSameLink) {
  const RoadNetwork net = makeNetwork({{0, 0, {1}}, {0, 80, {}}});
  AISpline s;
  s.set(net, 0, 1, 0, 0, 6, false, -1);
  EXPECT_EQ(s.targets[3].nodeA, 1);
  EXPECT_EQ(s.targets[3].nodeB, 0);
  // The U-turn piece rounds the node itself.
  s.shuffleDown(net, false);
  EXPECT_FALSE(s.straightPiece());
  EXPECT_EQ(s.intercept[0], 0);
  EXPECT_EQ(s.intercept[1], 80 * kUnit);
  EXPECT_EQ(s.indicateClockwise, 0);  // not a junction
}

TEST(AISpline, SetCarriesTheFractionIntoTheFollowingPieces) {
  const RoadNetwork net = cornerAndJunction();
  AISpline s;
  // Half way: 2048 × 4096 / 3685 = 2276 of the first straight.
  s.set(net, 0, 1, 2048, 0, 6, false, -1);
  EXPECT_TRUE(s.straightPiece());
  EXPECT_EQ(s.ratio, 2276);
  // The whole link: past the corner entry, into the corner.
  s.set(net, 0, 1, 4096, 0, 6, false, -1);
  EXPECT_FALSE(s.straightPiece());
  EXPECT_GT(s.ratio, 0);
  EXPECT_LE(s.ratio, 4096);
}

TEST(AISpline, ProjectOntoStraightAndCorner) {
  const RoadNetwork net = cornerAndJunction();
  AISpline s;
  s.set(net, 0, 1, 0, 0, 6, false, -1);
  // Beyond the end: t = 22757 is clamped to 4091; the distance is
  // ⌊√(1638400² − 294440²)⌋ with 294440 = 4091 × 294800 >> 12.
  const int32_t far[3] = {0, 400 * kUnit, 0};
  EXPECT_EQ(s.project(net, far), 1611725);
  EXPECT_EQ(s.ratio, 4091);
  const int32_t beside[3] = {3 * kUnit, 36 * kUnit, 0};
  // t = ((147456 << 32) / 294800) >> 20 = 2048; the foot lies 147400
  // along, so the distance is ⌊√(12288² + 147456² − 147400²)⌋.
  EXPECT_EQ(s.project(net, beside), 12942);
  EXPECT_EQ(s.ratio, 2048);
  const int32_t before[3] = {0, -5 * kUnit, 0};
  EXPECT_EQ(s.project(net, before), 5 * kUnit);
  EXPECT_EQ(s.ratio, 0);

  s.shuffleDown(net, false);
  ASSERT_FALSE(s.straightPiece());
  int32_t p1[3];
  worldPos(net, s.targets[1], -1, p1);
  EXPECT_EQ(s.project(net, p1), 0);
  EXPECT_EQ(s.ratio, 0);
  const int32_t tooFar[3] = {0, 0, 4000 * kUnit};
  s.ratio = 77;
  EXPECT_EQ(s.project(net, tooFar), 0);
  EXPECT_EQ(s.ratio, 0);
}

TEST(AISpline, IncStopsAfterEightPieces) {
  // A square loop of 80-unit sides, one way round.
  const RoadNetwork net = makeNetwork({{0, 0, {1}}, {0, 80, {2}}, {80, 80, {3}}, {80, 0, {0}}});
  AISpline moved;
  moved.set(net, 0, 1, 0, 0, 6, false, -1);
  AISpline stepped = moved;
  EXPECT_TRUE(moved.inc(net, 10000 * kUnit, false));
  for (int i = 0; i < 8; ++i) stepped.shuffleDown(net, false);
  EXPECT_EQ(moved.ratio, 4096);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(moved.targets[i].nodeA, stepped.targets[i].nodeA) << i;
    EXPECT_EQ(moved.targets[i].nodeB, stepped.targets[i].nodeB) << i;
    EXPECT_EQ(moved.targets[i].fraction, stepped.targets[i].fraction) << i;
  }

  // A short step carries the rest of the distance into the next piece:
  // r − 4096 scaled by the old length over the new one.
  AISpline s;
  s.set(net, 0, 1, 0, 0, 6, false, -1);
  const int32_t straight = s.pieceLength;
  s.ratio = 4000;
  EXPECT_TRUE(s.inc(net, straight / 8, false));
  const int64_t r = 4000 + ((int64_t{straight / 8} << 32) / straight >> 20);
  EXPECT_EQ(s.ratio, (r - 4096) * straight / s.pieceLength);
}

TEST(AISpline, SignalNodeHoldsByPhaseAndApproach) {
  // A signal node with four links, approached along +y.
  RoadNetwork net = makeNetwork(
      {{0, 0, {1}}, {0, 80, {0, 2, 3, 4}, RoadNetwork::kSignal}, {0, 160, {}}, {80, 80, {}}, {-80, 80, {}}});
  AISpline s;
  s.set(net, 0, 1, 0, 0, 6, false, -1);
  // At ratio 3889 the car is at y = 294800 × 3889 >> 12 = 279901, 47779
  // from the node; the stop point lies 7 units (28672) before it.
  s.ratio = 3889;
  const struct {
    uint32_t tick;
    bool holds;
  } phases[] = {{100, false}, {383, false}, {400, true}, {511, true}, {600, true}, {895, true}, {900, true},
                {1024 + 600, true}, {1024 + 100, false}};
  for (const auto& p : phases) {
    int32_t stop = -1;
    bool deadEnd = true;
    EXPECT_EQ(s.tooSlowForHoldingPattern(net, p.tick, stop, deadEnd), p.holds) << p.tick;
    EXPECT_FALSE(deadEnd);
    EXPECT_EQ(stop, p.holds ? 47779 - 28672 : 0) << p.tick;
  }
  // More than 8 units short of the stop point: no hold yet.
  int32_t stop;
  bool deadEnd;
  s.ratio = 1000;
  EXPECT_FALSE(s.tooSlowForHoldingPattern(net, 400, stop, deadEnd));

  // A signal node with one link is a dead end.
  RoadNetwork end = makeNetwork({{0, 0, {1}}, {0, 80, {0}, RoadNetwork::kSignal}});
  AISpline d;
  d.set(end, 0, 1, 0, 0, 6, false, -1);
  d.ratio = 3889;
  EXPECT_FALSE(d.tooSlowForHoldingPattern(end, 100, stop, deadEnd));
  EXPECT_TRUE(deadEnd);
  EXPECT_EQ(stop, 47779 - 28672);
}

}  // namespace
