// The local area's spawn links on a small pavement and road network around
// a focus in collision cell (70, 50), which covers [0, 50) × [0, 50) units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "testkit/population_writer.h"
#include "testkit/world_bin_writer.h"
#include "world/localarea.h"

namespace {

using NodeRef = Pedestrians::NodeRef;
using Link = LocalArea::Link;
using testkit::PavementPaths;
using testkit::RoadGraph;

constexpr int32_t U = 4096;
constexpr int kCx = 70, kCy = 50;
constexpr int32_t kFocus[3] = {25 * U, 25 * U, 0};

NodeRef pave(uint16_t node) { return {kCx, kCy, node, 1, 0}; }
NodeRef road(uint16_t node) { return {0, 0, node, 0, 0}; }

bool same(const NodeRef& a, const NodeRef& b) { return a.sameNode(b); }

double units(int32_t v) { return double(v) / U; }

// The 4.12 fractions at which the chord test has segment a→b (units, on
// the ground) enter and leave the circle of `radius` units around the focus.
std::pair<int, int> chord(double ax, double ay, double bx, double by, double radius) {
  const int32_t a[3] = {int32_t(ax * U), int32_t(ay * U), 0};
  const int32_t b[3] = {int32_t(bx * U), int32_t(by * U), 0};
  uint16_t enter = 0, leave = 0;
  int32_t length = 0;
  EXPECT_TRUE(ChordCircle(a, b, kFocus, int32_t(radius * U), enter, leave, length));
  return {enter, leave};
}

struct Network {
  PavementPaths paths;
  RoadGraph roads;
  std::vector<uint16_t> roadIds;  // the road nodes listed in cell (70, 50)
};

// The camera high above the focus looking straight up: it sees nothing on
// the ground.
void lookAway(Game& game) {
  const int32_t sky[3] = {kFocus[0], kFocus[1], 100 * U};
  game.cameraView.set(sky, 0, 0x4000, 640, 480, 5461);
}

// The game with only this network, the 5 × 5 sectors around cell (70, 50)
// loaded, the player at the focus and nobody looking.
Game& load(const Network& net) {
  Game& game = TheGame();
  std::vector<testkit::WorldCell> cells = net.paths.cells();
  auto home = std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c.cx == kCx && c.cy == kCy; });
  if (home == cells.end()) {
    cells.push_back(testkit::WorldCell{});
    home = cells.end() - 1;
    home->cx = kCx;
    home->cy = kCy;
  }
  home->road_nodes = net.roadIds;
  game.collision.cells.clear();
  game.collision.data = testkit::world_bin(cells, 14000);
  game.roads.nodes.clear();
  game.roads.links.clear();
  if (net.roads.size() > 0) {
    EXPECT_TRUE(game.roads.parse(net.roads.bytes()));
  }
  game.sectors.reset();
  for (int x = kCx - 2; x <= kCx + 2; ++x)
    for (int y = kCy - 2; y <= kCy + 2; ++y) game.sectors.load(x * 100 + y);
  lookAway(game);
  game.multiplayer.role = MultiplayerWorld::Off;
  game.focusOverride = false;
  game.playerVehicle = -1;
  game.vehicles.clear();
  game.player.pos[0] = kFocus[0];
  game.player.pos[1] = kFocus[1];
  game.player.pos[2] = 0;
  game.localArea = LocalArea{};
  game.tickCount = 0;
  RandInit(1);
  return game;
}

TEST(LocalAreaLinks, PavementLinksCrossTheCircleOncePerPair) {
  Network net;
  PavementPaths& p = net.paths;
  const int west = p.node(kCx, kCy, -95, 25);
  const int east = p.node(kCx, kCy, 145, 25);
  const int blocked = p.node(kCx, kCy, 25, 100, 0, 0x0001);
  // Both ends lie more than 141.5 units off the focus on x: the pair is not
  // gathered, although the segment runs through the focus.
  const int farWest = p.node(kCx, kCy, -130, 0);
  const int farEast = p.node(kCx, kCy, 180, 50);
  p.walk(kCx, kCy, west, east).walk(kCx, kCy, west, blocked).walk(kCx, kCy, farWest, farEast);
  Game& game = load(net);

  game.localArea.addPavement(game, kFocus);
  ASSERT_EQ(game.localArea.pavementLinks.size(), 1u);
  const Link& link = game.localArea.pavementLinks[0];
  EXPECT_TRUE(same(link.from, pave(uint16_t(west))));  // found first from the west end
  EXPECT_TRUE(same(link.to, pave(uint16_t(east))));
  EXPECT_EQ(link.length, 240 * U);
  // The circle is met 20 units in and left 20 units before the end, as
  // closely as the chord test's fixed point gets it; the score is the
  // length inside.
  const auto [enter, leave] = chord(-95, 25, 145, 25, 100);
  EXPECT_EQ(link.enter, enter);
  EXPECT_EQ(link.leave, leave);
  EXPECT_NEAR(link.enter, 4096.0 * 20 / 240, 0.015 * 4096);
  EXPECT_NEAR(link.leave, 4096.0 * 220 / 240, 0.015 * 4096);
  EXPECT_EQ(LocalArea::score(link), (int64_t{240 * U} * (leave - enter)) >> 12);
}

// A full list gives up its first lowest-scoring link only to a link that
// scores strictly more.
TEST(LocalAreaLinks, AddKeepsTheCapAndReplacesTheWeakest) {
  const auto withLength = [](int32_t length) { return Link{pave(0), pave(1), length, 0, 4096}; };
  struct Case {
    const char* what;
    int32_t newLength;
    int replaced;  // index that holds the new link, -1 none
  };
  const Case cases[] = {
      {"equal to the lowest: dropped", 2 * U, -1},
      {"below the lowest: dropped", U, -1},
      {"above the lowest: replaces the first of the two lowest", 3 * U, 5},
  };
  for (const Case& c : cases) {
    LocalArea area;
    for (int i = 0; i < LocalArea::kMaxLinks; ++i) area.add(withLength(i == 5 || i == 9 ? 2 * U : 10 * U), false);
    ASSERT_EQ(area.roadLinks.size(), 48u);
    area.add(withLength(c.newLength), false);
    EXPECT_EQ(area.roadLinks.size(), 48u) << c.what;
    EXPECT_TRUE(area.pavementLinks.empty()) << c.what;
    for (int i = 0; i < LocalArea::kMaxLinks; ++i) {
      const int32_t want = i == c.replaced ? c.newLength : (i == 5 || i == 9 ? 2 * U : 10 * U);
      EXPECT_EQ(area.roadLinks[size_t(i)].length, want) << c.what << " at " << i;
    }
  }
}

TEST(LocalAreaLinks, RoadLinksKeepTheirBudgets) {
  Network net;
  RoadGraph& r = net.roads;
  // Thirteen crossing roads 3 units below ground (budget 12), one at exactly
  // -2 units (budget 48) linked both ways, and a closed-off node.
  for (int k = 0; k < 13; ++k) {
    const int a = r.node(-95, 20 + k * 0.5, -3);
    const int b = r.node(145, 20 + k * 0.5, -3);
    r.link(a, b);
  }
  const int a = r.node(-95, 30, -2);
  const int b = r.node(145, 30, -2);
  r.road(a, b);
  const int unusable = r.node(-95, 31, 0, 0x0002);
  const int beyond = r.node(145, 31, 0);
  r.road(unusable, beyond);
  for (int n = 0; n < int(r.size()); ++n) net.roadIds.push_back(uint16_t(n));
  net.roadIds.push_back(9999);  // no such node
  Game& game = load(net);

  game.localArea.addRoads(game, kFocus);
  const auto& links = game.localArea.roadLinks;
  ASSERT_EQ(links.size(), 13u);
  for (int k = 0; k < 12; ++k) {
    EXPECT_TRUE(same(links[size_t(k)].from, road(uint16_t(2 * k)))) << k;
    EXPECT_TRUE(same(links[size_t(k)].to, road(uint16_t(2 * k + 1)))) << k;
  }
  EXPECT_TRUE(same(links[12].from, road(uint16_t(a))));
  EXPECT_TRUE(same(links[12].to, road(uint16_t(b))));
}

TEST(LocalAreaLinks, RoadScanStopsAtTheCap) {
  Network net;
  for (int k = 0; k < 60; ++k) {
    const int a = net.roads.node(-95, k * 0.25, 0);
    net.roads.link(a, net.roads.node(145, k * 0.25, 0));
  }
  for (int n = 0; n < int(net.roads.size()); ++n) net.roadIds.push_back(uint16_t(n));
  Game& game = load(net);
  game.localArea.addRoads(game, kFocus);
  EXPECT_EQ(game.localArea.roadLinks.size(), 48u);
  EXPECT_TRUE(same(game.localArea.roadLinks.back().from, road(94)));
}

// With the game's two population schedules at phases 0 and 16 the turns
// fall on ticks 7, 23, 39: pavement first, then roads; the ticks between
// only drop links that have gone.
TEST(LocalAreaLinks, UpdateAlternatesTurnsAndPrunesBetween) {
  Network net;
  net.paths.walk(kCx, kCy, net.paths.node(kCx, kCy, -95, 25), net.paths.node(kCx, kCy, 145, 25));
  net.roads.road(net.roads.node(-95, 20, 0), net.roads.node(145, 20, 0));
  net.roadIds = {0, 1};
  Game& game = load(net);
  game.scheduler.reset();
  game.scheduler.create(game.pedSchedule, 64);
  game.scheduler.create(game.carSchedule, 32);
  game.localArea.reset(game.scheduler);
  ASSERT_EQ(game.localArea.schedule.phase, 8);

  std::vector<uint32_t> turns;
  for (uint32_t tick = 0; tick < 48; ++tick) {
    game.tickCount = tick;
    game.localArea.update(game);
    if (!game.localArea.idleTick) turns.push_back(tick);
    EXPECT_EQ(game.localArea.pavementRebuilt, tick == 7 || tick == 39) << tick;
    if (tick == 7) {
      EXPECT_EQ(game.localArea.pavementLinks.size(), 1u);
      EXPECT_TRUE(game.localArea.roadLinks.empty());
    }
    if (tick == 23) {
      EXPECT_EQ(game.localArea.roadLinks.size(), 1u);
    }
  }
  EXPECT_EQ(turns, (std::vector<uint32_t>{7, 23, 39}));

  // The pavement's sector is unloaded: the next idle tick drops its link;
  // then the road network loses the nodes and its link goes too.
  game.sectors.loaded[kCx * 100 + kCy] = 0;
  game.tickCount = 40;
  game.localArea.update(game);
  EXPECT_TRUE(game.localArea.pavementLinks.empty());
  EXPECT_EQ(game.localArea.roadLinks.size(), 1u);
  game.roads.nodes.resize(1);
  game.tickCount = 41;
  game.localArea.update(game);
  EXPECT_TRUE(game.localArea.roadLinks.empty());
}

// Three pavement links around the focus, against a spawn circle of 60 units:
// 0 starts at the focus and leaves the circle at x = 85; 1 lies wholly
// inside; 2 runs 20 units off the focus and crosses at x = 25 ± √3200.
Network spawnNetwork() {
  Network net;
  PavementPaths& p = net.paths;
  const double ends[3][4] = {{25, 25, 145, 25}, {-5, 35, 55, 35}, {-95, 5, 145, 5}};
  for (const auto& e : ends) {
    const int a = p.node(kCx, kCy, e[0], e[1]);
    const int b = p.node(kCx, kCy, e[2], e[3]);
    p.link(kCx, kCy, a, b);
  }
  return net;
}

struct Spawn {
  bool ok = false;
  int32_t point[3] = {};
  NodeRef from, to;
};

Spawn spawnOnce(Game& game) {
  Spawn s;
  s.ok = game.localArea.createPosition(game, kFocus, 60 * U, s.point, s.from, s.to);
  return s;
}

TEST(LocalAreaSpawn, ResumesAfterTheLastLinkAndSkipsLinksInside) {
  Game& game = load(spawnNetwork());
  game.localArea.rebuildForFocus(game, kFocus);
  ASSERT_EQ(game.localArea.pavementLinks.size(), 3u);

  // The cursor starts at 0, so the search begins with link 1, which lies
  // inside the circle.
  const Spawn first = spawnOnce(game);
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(same(first.from, pave(4)));
  EXPECT_EQ(game.localArea.spawnCursor, 2);
  const Spawn second = spawnOnce(game);
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(same(second.from, pave(0)));
  EXPECT_TRUE(same(second.to, pave(1)));
  const int leave = chord(25, 25, 145, 25, 60).second;
  EXPECT_NEAR(units(second.point[0]), 25 + 120.0 * leave / 4096, 1.0 / 256);
  EXPECT_NEAR(units(second.point[0]), 85.0, 1.0);
  EXPECT_NEAR(units(second.point[1]), 25.0, 1.0 / 4096);
  EXPECT_EQ(game.localArea.spawnCursor, 0);
  EXPECT_TRUE(same(spawnOnce(game).from, pave(4)));
}

// A link crossing twice gives its entry or its exit by one draw of the
// 16-bit critical stream: 0 the entry.
TEST(LocalAreaSpawn, TwoCrossingsChosenByTheCriticalStream) {
  Game& game = load(spawnNetwork());
  game.localArea.rebuildForFocus(game, kFocus);
  const auto [enter, leave] = chord(-95, 5, 145, 5, 60);
  const double entry = -95 + 240.0 * enter / 4096, exit = -95 + 240.0 * leave / 4096;
  // The chord test's fixed point places the crossings within a few units.
  EXPECT_NEAR(entry, 25 - std::sqrt(3200.0), 2.5);
  EXPECT_NEAR(exit, 25 + std::sqrt(3200.0), 2.5);
  std::set<unsigned> seen;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    RandInit(seed);
    const unsigned pick = Rand16Critical(2);
    const unsigned next = Rand16Critical(0);
    RandInit(seed);
    game.localArea.spawnCursor = 1;  // link 2 next
    const Spawn s = spawnOnce(game);
    ASSERT_TRUE(s.ok);
    EXPECT_NEAR(units(s.point[0]), pick == 0 ? entry : exit, 1.0 / 256) << seed;
    EXPECT_NEAR(units(s.point[1]), 5.0, 1.0 / 4096);
    EXPECT_EQ(Rand16Critical(0), next) << "one draw, seed " << seed;
    seen.insert(pick);
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST(LocalAreaSpawn, NeverInViewNorInAnUnloadedSector) {
  Game& game = load(spawnNetwork());
  game.localArea.rebuildForFocus(game, kFocus);

  // The point of link 0 (x = 85) lies in sector (71, 50).
  game.sectors.loaded[71 * 100 + kCy] = 0;
  game.localArea.spawnCursor = 2;
  Spawn s = spawnOnce(game);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(same(s.from, pave(4))) << "link 0 refused, link 2 taken";

  // Seen from above, every point is in view: no link gives a position.
  const int32_t above[3] = {kFocus[0], kFocus[1], 200 * U};
  game.cameraView.set(above, 0, 0xC000, 640, 480, 0x3000);
  EXPECT_FALSE(spawnOnce(game).ok);

  game.localArea.pavementLinks.clear();
  lookAway(game);
  EXPECT_FALSE(spawnOnce(game).ok);
}

TEST(LocalAreaNearest, ProjectsOntoTheNearestLinkBetweenItsEnds) {
  Network net;
  const int west = net.paths.node(kCx, kCy, -95, 25);
  net.paths.link(kCx, kCy, west, net.paths.node(kCx, kCy, 145, 25));
  RoadGraph& r = net.roads;
  const double roads[3][3] = {{0, 0, 0}, {4, 0, RoadNetwork::kClosed}, {8, -3, 0}};  // y, z of the west end, flags
  for (const auto& road : roads) {
    const int a = r.node(-95, road[0], road[1], uint16_t(road[2]));
    r.link(a, r.node(145, road[0], 0));
  }
  // 0 -> 1 open, 2 -> 3 closed, 4 -> 5 starting low.
  net.roadIds = {0, 2, 4};
  Game& game = load(net);
  game.localArea.rebuildForFocus(game, kFocus);
  ASSERT_EQ(game.localArea.roadLinks.size(), 3u);

  NodeRef from, to;
  int32_t out[3] = {};
  int32_t fraction = -1;
  const int32_t beside[3] = {30 * U, 35 * U, 0};
  ASSERT_TRUE(game.localArea.nearestNodePosition(game, beside, 20 * U, from, to, out, fraction, true));
  EXPECT_TRUE(same(from, pave(0)));
  EXPECT_TRUE(same(to, pave(1)));
  EXPECT_NEAR(units(out[0]), 30.0, 1.0 / 256);
  EXPECT_NEAR(units(out[1]), 25.0, 1.0 / 256);
  EXPECT_NEAR(fraction, 4096.0 * 125 / 240, 1);

  EXPECT_FALSE(game.localArea.nearestNodePosition(game, beside, 9 * U, from, to, out, fraction, true))
      << "10 units away";
  const int32_t pastTheEnd[3] = {150 * U, 25 * U, 0};
  EXPECT_FALSE(game.localArea.nearestNodePosition(game, pastTheEnd, 50 * U, from, to, out, fraction, true));

  // Among the roads the closed one and the one starting low are passed
  // over, though they lie nearer.
  const int32_t nearRoads[3] = {30 * U, 9 * U, 0};
  ASSERT_TRUE(game.localArea.nearestNodePosition(game, nearRoads, 20 * U, from, to, out, fraction, false));
  EXPECT_TRUE(same(from, road(0)));
  EXPECT_NEAR(units(out[1]), 0.0, 1.0 / 256);
}

}  // namespace
