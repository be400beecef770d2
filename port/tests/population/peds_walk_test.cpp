#include <gtest/gtest.h>

#include <cmath>

#include "ped_city.h"

using namespace pedcity;

namespace {

constexpr int32_t kUnit = 4096;

TEST(PedWalking, NodePositionsOfBothKinds) {
  Game& game = loadCity();
  int32_t p[3];
  ASSERT_TRUE(Pedestrians::nodeAt(game, west(1), p));
  EXPECT_EQ(p[0], -20 * kUnit);
  EXPECT_EQ(p[1], 20 * kUnit);
  ASSERT_TRUE(Pedestrians::nodeAt(game, road(4), p));  // the centre node, z 0.5
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], kUnit / 2);
  EXPECT_FALSE(Pedestrians::nodeAt(game, NodeRef{}, p));
  EXPECT_FALSE(Pedestrians::nodeAt(game, west(3), p));                // beyond the node list
  EXPECT_FALSE(Pedestrians::nodeAt(game, {City::kWestCellX, 51, 0, 1, 0}, p));  // no paths there
  EXPECT_FALSE(Pedestrians::nodeAt(game, road(5), p));
}

TEST(PedWalking, TheCitysPavementLoadsFromItsDataFolder) {
  testkit::DataFolder data;
  testkit::add_city_population(data, City::sample());
  data.write();
  Game& game = loadCity();
  game.collision.cells.clear();
  game.collision.data.clear();
  ASSERT_TRUE(game.collision.init(data.dir()));
  int32_t p[3];
  ASSERT_TRUE(Pedestrians::nodeAt(game, east(2), p));
  EXPECT_EQ(p[0], 40 * kUnit);
}

TEST(PedWalking, BridgesLeadToTheFirstLinkOfTheTwin) {
  Game& game = loadCity();
  NodeRef out;
  ASSERT_TRUE(game.peds.resolveBridge(game, west(2), out));
  EXPECT_TRUE(same(out, east(1)));
  ASSERT_TRUE(game.peds.resolveBridge(game, east(0), out));
  EXPECT_TRUE(same(out, west(1)));
  EXPECT_FALSE(game.peds.resolveBridge(game, west(1), out));  // no bridge record names it

  // The far cell lists no twin at the bridge's place: node 0 of that cell
  // stands in, and its first link target is reached.
  City city = City::sample();
  city.pavement = testkit::PavementPaths{};
  auto& p = city.pavement;
  constexpr int W = City::kWestCellX, E = City::kEastCellX, Y = City::kCellY;
  const int a = p.node(W, Y, -10, 20);
  const int b = p.node(W, Y, -1, 20);
  p.walk(W, Y, a, b).bridge(W, Y, b, E, Y);
  const int c0 = p.node(E, Y, 30, 30);
  const int c1 = p.node(E, Y, 35, 30);
  const int c2 = p.node(E, Y, 5, 20);  // the bridge back stands elsewhere
  p.link(E, Y, c0, c1).link(E, Y, c2, c0).bridge(E, Y, c2, W, Y);
  loadCity(city);
  ASSERT_TRUE(game.peds.resolveBridge(game, west(uint16_t(b)), out));
  EXPECT_TRUE(same(out, east(uint16_t(c1))));
}

TEST(PedWalking, NextNodeCrossesTheBridgeAndTurnsBackOnlyAsFallback) {
  Game& game = loadCity();
  int32_t from[3];
  NodeRef out;
  // Arriving at (-20, 20) from the west end: straight on is the bridge
  // node, replaced by the node beyond it; turning back is the fallback.
  Pedestrians::nodeAt(game, west(0), from);
  ASSERT_TRUE(game.peds.nextNode(game, west(1), from, nullptr, out));
  EXPECT_TRUE(same(out, east(1)));
  // At the east end the only link leads straight back: still taken.
  Pedestrians::nodeAt(game, east(1), from);
  ASSERT_TRUE(game.peds.nextNode(game, east(2), from, nullptr, out));
  EXPECT_TRUE(same(out, east(1)));
}

TEST(PedWalking, PreferredDirectionTakesTheBestAndTheLaterOfEquals) {
  City city = City::sample();
  auto& p = city.pavement;
  // A crossing at (-30, 40): links north-east and north-west (equal to a
  // preferred due north), then east.
  const int x = p.node(City::kWestCellX, 50, -30, 40);
  const int ne = p.node(City::kWestCellX, 50, -20, 45);
  const int nw = p.node(City::kWestCellX, 50, -40, 45);
  const int e = p.node(City::kWestCellX, 50, -20, 40);
  p.link(City::kWestCellX, 50, x, ne).link(City::kWestCellX, 50, x, nw).link(City::kWestCellX, 50, x, e);
  Game& game = loadCity(city);
  const int32_t south[3] = {-30 * kUnit, 30 * kUnit, 0};
  const int32_t north[2] = {0, 4096};
  NodeRef out;
  ASSERT_TRUE(game.peds.nextNode(game, west(uint16_t(x)), south, north, out));
  EXPECT_TRUE(same(out, west(uint16_t(nw))));
  const int32_t eastward[2] = {4096, 0};
  ASSERT_TRUE(game.peds.nextNode(game, west(uint16_t(x)), south, eastward, out));
  EXPECT_TRUE(same(out, west(uint16_t(e))));
}

TEST(PedWalking, RoadNodesSkipClosedAndClassedNeighbours) {
  City city = City::sample();
  auto& g = city.roads;
  const int hub = g.node(200, 200, 0);
  const int a = g.node(210, 200, 0, 1u << 11);
  const int b = g.node(190, 200, 0, 2);
  const int c = g.node(200, 210, 0);
  g.link(hub, a).link(hub, b);
  const int hub2 = g.node(300, 300, 0);
  g.link(hub2, a).link(hub2, c).link(hub2, b);
  Game& game = loadCity(city);
  const int32_t any[3] = {};
  NodeRef out;
  EXPECT_FALSE(game.peds.nextNode(game, road(uint16_t(hub)), any, nullptr, out));
  const unsigned seed = 5;
  RandInit(seed);
  ASSERT_TRUE(game.peds.nextNode(game, road(uint16_t(hub2)), any, nullptr, out));
  EXPECT_TRUE(same(out, road(uint16_t(c))));
  EXPECT_EQ(draws16Since(seed), 1);  // one pick among one candidate
}

TEST(PedWalking, AdvanceMovesThePairOnOrFailsOnTheSameNode) {
  Game& game = loadCity();
  Pedestrians::Ped ped;
  ped.from = east(1);
  ped.to = east(2);
  // At the east end the next node is the fallback east(1): the pair moves
  // on and turns round.
  ASSERT_TRUE(game.peds.advance(game, ped));
  EXPECT_TRUE(same(ped.from, east(2)));
  EXPECT_TRUE(same(ped.to, east(1)));
  // A road node continues from `from`; a dead end there keeps `to`.
  City city = City::sample();
  const int lone = city.roads.node(400, 400, 0);
  const int next = city.roads.node(410, 400, 0);
  city.roads.link(lone, next);
  loadCity(city);
  ped.from = road(uint16_t(lone));
  ped.to = road(uint16_t(next));
  EXPECT_FALSE(game.peds.advance(game, ped));
  EXPECT_TRUE(same(ped.from, road(uint16_t(lone))));
  EXPECT_TRUE(same(ped.to, road(uint16_t(next))));
}

TEST(PedWalking, TargetIsJitteredWithinThreeQuartersOfAUnit) {
  Game& game = loadCity();
  // A draw r moves by (r - 50) × 4096 × 3072 / 204800, truncated: 0 gives
  // the extreme -3072; x is drawn first.
  const Draws16 d(seedFor16({{101, 0}, {101, 0, 49}}));
  Pedestrians::Ped ped;
  ped.to = east(1);
  game.peds.setTarget(game, ped);
  EXPECT_EQ(ped.target[0], 20 * kUnit - 3072);
  const int32_t dy = ped.target[1] - 20 * kUnit;  // a draw below 50: 0.75 units or less towards -y
  EXPECT_LE(dy, 0);
  EXPECT_GE(dy, -3072);
  EXPECT_EQ(dy == 0, d.value(1, 101) == 50);
}

TEST(PedWalking, StuckAfterMoreThan45TicksGivesOneDetour) {
  Game& game = loadCity();
  for (int ticks : {45, 46}) {
    Pedestrians::Ped ped;
    const int32_t still[3] = {ped.body.pos[0], ped.body.pos[1], ped.body.pos[2]};
    for (int i = 0; i < ticks; ++i) {
      ped.moved = 1;
      Pedestrians::updateStuck(ped, still);
    }
    EXPECT_EQ(ped.stuck, ticks > 45) << ticks;
    const int32_t aim[2] = {ped.body.pos[0] + 50 * kUnit, ped.body.pos[1]};
    game.peds.gotoTarget(game, ped, aim, 1, false);
    EXPECT_EQ(ped.detourTicks, ticks > 45 ? 10 : 0) << ticks;
    if (ticks > 45) {
      const int64_t dx = ped.detourPoint[0] - ped.body.pos[0], dy = ped.detourPoint[1] - ped.body.pos[1];
      EXPECT_NEAR(std::sqrt(double(dx * dx + dy * dy)), 10.0 * kUnit, 20.0);
    }
  }
  // Moving away from the sample resets the detector.
  Pedestrians::Ped ped;
  ped.moved = ped.stuckArmed = ped.stuck = 1;
  ped.stuckTicks = 50;
  ped.stuckSample[0] = ped.body.pos[0];
  ped.stuckSample[1] = ped.body.pos[1];
  ped.body.pos[0] += kUnit + 1;
  Pedestrians::updateStuck(ped, ped.body.pos);
  EXPECT_EQ(ped.stuck, 0);
  EXPECT_EQ(ped.stuckArmed, 0);
}

TEST(PedWalking, RejoinWithoutALinkStandsWithEmptyNodes) {
  Game& game = loadCity();
  Pedestrians::Ped ped;
  ped.to = {-1, -1, 7, 1, 0};
  ped.walkMode = 0;
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_FALSE(game.peds.rejoin(game, ped));
    EXPECT_FALSE(ped.to.valid());
    EXPECT_FALSE(ped.from.valid());
    EXPECT_EQ(ped.acted, 1);
    EXPECT_EQ(ped.body.gait, 0);
  }
}

TEST(PedWalking, RejoinWalksToThePointOnTheLinkThenWalksOn) {
  Game& game = loadCity();
  Pedestrians::Ped ped;
  ped.body.pos[0] = -30 * kUnit;
  ped.body.pos[1] = 10 * kUnit;
  ped.walkMode = 0;
  // f = 1000 becomes f' = (1000 × 625 >> 8) × 4096 / 10000 = 999.
  ASSERT_TRUE(game.peds.rejoinAt(game, ped, west(0), west(1), 1000));
  EXPECT_EQ(ped.rejoinPoint[0], -40 * kUnit + 19980);
  EXPECT_EQ(ped.rejoinPoint[1], 20 * kUnit);
  for (int tick = 0; tick < 200 && ped.rejoining; ++tick) walkTick(game, ped);
  EXPECT_EQ(ped.rejoining, 0);
  EXPECT_EQ(ped.walkMode, 1);
  EXPECT_TRUE(same(ped.to, west(1)));
}

// Ambient peds walk along the pavement, across the cell border, stand a
// while at the idle point and walk on.
TEST(PedWalking, AWalkerCrossesTheCellBorderAndIdlesAtTheEnd) {
  Game& game = loadCity();
  const int32_t start[3] = {-35 * kUnit, 20 * kUnit, 0};
  ZoneManager::PopulationInfo profile;
  ASSERT_TRUE(game.peds.spawnAt(game, 1, profile, start, west(0), west(1)));
  const uint32_t key = game.peds.peds.back().key;
  bool crossed = false, idled = false, walkedOn = false;
  for (int tick = 0; tick < 6000 && !walkedOn; ++tick) {
    Pedestrians::Ped& ped = *game.peds.find(key);
    walkTick(game, ped);
    crossed |= ped.body.pos[0] > 0 && ped.to.cellX == City::kEastCellX;
    if (ped.walkMode == 2) {
      idled = true;
      if (ped.idleAnim) { EXPECT_EQ(ped.body.gait, 0); }  // standing in the idle one-shot
      EXPECT_TRUE(same(ped.to, east(2)));
    }
    walkedOn = idled && ped.walkMode == 1 && ped.body.gait > 0;
    ASSERT_NE(ped.walkMode, 0) << "lost the way at tick " << tick;
    ASSERT_LT(std::abs(ped.body.pos[1] - 20 * kUnit), 2 * kUnit) << tick;
  }
  EXPECT_TRUE(crossed);
  EXPECT_TRUE(idled);
  EXPECT_TRUE(walkedOn);
}

TEST(PedWalking, IdleCountsDownThenWalks) {
  Game& game = loadCity();
  Pedestrians::Ped ped;
  ped.walkMode = 2;
  ped.idleTicks = 3;
  game.peds.idle(game, ped);
  EXPECT_EQ(ped.idleTicks, 2);
  EXPECT_EQ(ped.idleAnim, 1);
  EXPECT_EQ(ped.body.animA, 172 + 275);
  EXPECT_EQ(ped.walkMode, 2);
  game.peds.idle(game, ped);
  game.peds.idle(game, ped);
  EXPECT_EQ(ped.idleTicks, 0);
  EXPECT_EQ(ped.idleAnim, 0);
  EXPECT_EQ(ped.walkMode, 1);
}

}  // namespace
