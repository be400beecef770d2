// Contact prediction between traffic and walking bodies, checked against
// contacts worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "population/trafficavoidance.h"
#include "testkit/heap_count.h"

namespace {

constexpr int32_t kUnit = 4096;
using TA = TrafficAvoidance;

TEST(AvoidancePredict, ClosestApproachCases) {
  struct Case {
    const char* what;
    int32_t p2x, p2y, v1x, v2x;
    int32_t horizon;
    bool contact;
    int32_t time;
  };
  // Radii 1 unit each. Head-on at 10 units/s each, 20 units apart: the gap
  // of 18 units closes in 0.9 s = 28.8 × 4096. Already 1 unit apart with one
  // at 10 units/s: the earlier root lies 0.1 s back, and so it does while
  // they part (0.3 s back; they separate 0.1 s ahead). Moving apart, 20
  // units apart, they touched 0.9 s and 1.1 s back (36 × 4096 = 144179.2);
  // the one ahead faster by 10 units/s touched 1.8 s and 2.2 s back: no
  // contact either way. Equal velocities never meet; 10 units to the side
  // they pass.
  const Case cases[] = {
      {"head-on", 20 * kUnit, 0, 10 * kUnit, -10 * kUnit, TA::kHorizon, true, 117964},
      {"overlapping", kUnit, 0, 10 * kUnit, 0, TA::kHorizon, true, -13107},
      {"overlapping, parting", kUnit, 0, -10 * kUnit, 0, TA::kHorizon, true, -39321},
      {"moving apart", 20 * kUnit, 0, -10 * kUnit, 10 * kUnit, TA::kHorizon, false, -144179},
      {"the one ahead pulls away", 20 * kUnit, 0, 10 * kUnit, 20 * kUnit, TA::kHorizon, false, -288358},
      {"beyond the horizon", 20 * kUnit, 0, 10 * kUnit, -10 * kUnit, 100000, false, 117964},
      {"same velocity", 20 * kUnit, 0, 10 * kUnit, 10 * kUnit, TA::kHorizon, false, 0},
      {"passing beside", 20 * kUnit, 10 * kUnit, 10 * kUnit, -10 * kUnit, TA::kHorizon, false, 0},
  };
  for (const Case& c : cases) {
    const int32_t p1[3] = {0, 0, 0}, p2[3] = {c.p2x, c.p2y, 0};
    const int32_t v1[3] = {c.v1x, 0, 0}, v2[3] = {c.v2x, 0, 0};
    TA::Prediction p;
    p.overlap = 100;
    EXPECT_EQ(TA::predict(p1, v1, kUnit, p2, v2, kUnit, c.horizon, p), c.contact) << c.what;
    EXPECT_EQ(p.time, c.time) << c.what;
  }
  // Where the head-on pair meets: s = 10240, overlap + (s << 32) / a >> 8.
  const int32_t p1[3] = {0, 0, 0}, p2[3] = {20 * kUnit, 0, 0};
  const int32_t v1[3] = {10 * kUnit, 0, 0}, v2[3] = {-10 * kUnit, 0, 0};
  TA::Prediction p;
  p.overlap = 100;
  ASSERT_TRUE(TA::predict(p1, v1, kUnit, p2, v2, kUnit, TA::kHorizon, p));
  EXPECT_EQ(p.overlap, 100 + 26214);
  EXPECT_EQ(p.selfAt[0], 36863);  // 1280 × 117964 >> 12
  EXPECT_EQ(p.threatAt[0], 20 * kUnit - 36864);
}

Vehicle upright(uint32_t id, int32_t x, int32_t y) {
  Vehicle v;
  v.id = id;
  v.pos[0] = x;
  v.pos[1] = y;
  const int16_t axes[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(axes, axes + 9, v.orient);
  v.halfExt[0] = kUnit;
  v.halfExt[1] = 2 * kUnit;
  v.halfExt[2] = kUnit;
  return v;
}

TEST(AvoidanceFootprint, HalfExtentsAcrossAndAlongADirection) {
  const Vehicle v = upright(1, 0, 0);
  struct Case {
    int32_t dir[3];
    int32_t across, along;
  };
  const Case cases[] = {
      {{0, 0, 0}, kUnit, 2 * kUnit},      // its own half extents
      {{4096, 0, 0}, 2 * kUnit, kUnit},   // sideways: the length lies across
      {{0, -300, 0}, kUnit, 2 * kUnit},   // along its length
  };
  for (const Case& c : cases) {
    int32_t out[3] = {-1, -1, -1};
    TA::dimensions(v, c.dir, out);
    EXPECT_EQ(out[0], c.across);
    EXPECT_EQ(out[1], c.along);
  }
}

// The game with the player at the origin and the lists to be rebuilt.
Game& avoidanceGame() {
  Game& game = TheGame();
  game.vehicles.clear();
  game.peds.peds.clear();
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  game.playerVehicle = -1;
  game.traffic.avoidance.reset();
  game.localArea.pavementRebuilt = true;
  game.localArea.idleTick = false;
  return game;
}

std::vector<uint32_t> uids(const std::vector<TA::Entry>& list) {
  std::vector<uint32_t> out;
  for (const TA::Entry& e : list) out.push_back(e.self.kind == TA::None ? 0 : e.self.uid);
  return out;
}

TEST(AvoidanceLists, KeepTheNearestAsFoundAndUpkeepOnIdleTicks) {
  Game& game = avoidanceGame();
  const int distances[] = {50, 10, 90, 20, 80, 30, 70, 40, 60, 80, 100};
  for (uint32_t i = 0; i < std::size(distances); ++i) game.vehicles.push_back(upright(i + 1, distances[i] * kUnit, 0));
  Pedestrians::Ped near;
  near.key = 40;
  near.body.pos[0] = near.body.pos[2] = 0;
  near.body.pos[1] = 99 * kUnit;
  game.peds.peds.push_back(near);
  TA& ta = game.traffic.avoidance;
  ta.update(game);
  // Id 9 (60) takes the place of id 3 (90); id 10 ties with the farthest
  // kept (80) and id 11 is not within 100 units.
  EXPECT_EQ(uids(ta.vehicles), (std::vector<uint32_t>{1, 2, 9, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ta.vehicles[1].distanceKey, int64_t{10} * kUnit * kUnit);
  ASSERT_EQ(ta.peds.size(), 2u);
  EXPECT_EQ(ta.peds[0].self, (TA::Ref{TA::PlayerKind, 0}));
  EXPECT_EQ(ta.peds[0].distanceKey, 0);
  EXPECT_EQ(ta.peds[1].self, (TA::Ref{TA::PedKind, 40}));

  // Vehicle 2 goes: the last entry moves into its slot, the vacated one
  // stays behind empty.
  game.vehicles.erase(game.vehicles.begin() + 1);
  for (TA::Entry& e : ta.vehicles) e.queried = e.velocityDone = 1;
  ta.vehicles[0].hasThreat = 1;
  ta.vehicles[0].threat = {TA::VehicleKind, 2};
  game.localArea.pavementRebuilt = false;
  game.localArea.idleTick = true;
  ta.update(game);
  EXPECT_EQ(uids(ta.vehicles), (std::vector<uint32_t>{1, 8, 9, 4, 5, 6, 7, 0}));
  EXPECT_TRUE(ta.vehicles[7].rescan);
  EXPECT_FALSE(ta.vehicles[0].hasThreat);
  EXPECT_FALSE(ta.vehicles[1].queried);
  EXPECT_FALSE(ta.vehicles[1].velocityDone);

  // Aims of vanished vehicles are forgotten.
  const int32_t point[3] = {1, 2, 3};
  ta.setTarget(1, point);
  ta.setTarget(2, point);
  ta.update(game);
  EXPECT_EQ(ta.aims.size(), 1u);
  EXPECT_EQ(ta.aims.count(1), 1u);
}

TEST(AvoidanceLists, AimsOfMoreCarsThanEverBeforeTakeNoHeap) {
  Game& game = avoidanceGame();
  for (uint32_t id = 1; id <= 30; ++id) game.vehicles.push_back(upright(id, int32_t(id) * kUnit, 0));
  TA& ta = game.traffic.avoidance;
  ta.update(game);
  const int32_t point[3] = {1, 2, 3};
  const testkit::HeapCount heap;
  for (const Vehicle& v : game.vehicles) ta.setTarget(v.id, point);
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_EQ(ta.aims.size(), 30u);
}

TEST(AvoidanceVelocity, SlowThingsHeadForTheirGoal) {
  Game& game = avoidanceGame();
  struct Case {
    const char* what;
    int32_t vel[3];
    uint8_t detour;
    int32_t rollTicks;
    int32_t target[2];
    int32_t want[3];
  };
  const Case cases[] = {
      {"walking target", {0, 0, 0}, 0, -1, {10 * kUnit, 0}, {6 * kUnit, 0, 0}},
      {"detour first", {0, 0, 0}, 3, -1, {10 * kUnit, 0}, {0, -6 * kUnit, 0}},
      {"rolling: facing", {0, 0, 0}, 0, 5, {10 * kUnit, 0}, {0, 6 * kUnit, 0}},
      {"at the target", {0, 0, 0}, 0, -1, {40, 0}, {0, 0, 0}},
      {"fast enough", {7 * kUnit, 0, 0}, 0, -1, {0, 10 * kUnit}, {7 * kUnit, 0, 0}},
  };
  for (const Case& c : cases) {
    game.peds.peds.clear();
    Pedestrians::Ped ped;
    ped.key = 3;
    ped.body.pos[0] = ped.body.pos[1] = ped.body.pos[2] = 0;
    std::copy(c.vel, c.vel + 3, ped.body.vel);
    ped.detourTicks = c.detour;
    ped.detourPoint[1] = -10 * kUnit;
    ped.rollTicks = c.rollTicks;
    ped.target[0] = c.target[0];
    ped.target[1] = c.target[1];
    game.peds.peds.push_back(ped);
    TA::Entry entry;
    entry.self = {TA::PedKind, 3};
    game.traffic.avoidance.avoidanceVelocity(game, entry, TA::resolve(game, entry.self));
    EXPECT_EQ(std::vector<int32_t>(entry.velocity, entry.velocity + 3), std::vector<int32_t>(c.want, c.want + 3))
        << c.what;
  }
}

// A traffic car at the origin driving north (10 units/s unless told) under
// physics, with its driver seated, and the player standing `ahead` north.
Game& carTowardsPlayer(int32_t ahead, int32_t speed = 10 * kUnit) {
  Game& game = avoidanceGame();
  Vehicle car = upright(5, 0, 0);
  car.vel[1] = speed;
  car.occupants[0] = 77;
  game.vehicles.push_back(car);
  Pedestrians::Ped driver;
  driver.key = 77;
  driver.vehicle = 5;
  driver.seat = 0;
  driver.body.seated = driver.body.hidden = 1;
  game.peds.peds.push_back(driver);
  game.player.pos[1] = ahead;
  game.player.pos[0] = game.player.pos[2] = 0;
  game.traffic.avoidance.update(game);
  return game;
}

TEST(AvoidanceQueue, PullsTheAimBackFromTheContact) {
  // Half width 4096 + 204 = 4300; r1 = 4300 + 859 = 5159; the player's r2 is
  // 6143, its threat radius 5120 + 511. The 20-unit gap less 11302 closes
  // at t = 225981, with the car at y = 70619. K = 5631 + 10033 (bounding
  // radius) puts the aim at 70619 - 15664, K short of the contact.
  Game& game = carTowardsPlayer(20 * kUnit);
  TA& ta = game.traffic.avoidance;
  int32_t aim[3] = {0, 100 * kUnit, 0};
  ASSERT_TRUE(ta.queue(game, game.vehicles[0], aim));
  EXPECT_EQ(aim[0], 0);
  EXPECT_EQ(aim[1], 54955);
  EXPECT_EQ(aim[2], 0);
  EXPECT_EQ(ta.aims.at(5)[1], 100 * kUnit);
  TA::Intercept hit;
  ASSERT_TRUE(ta.intercept(game, game.vehicles[0], hit, true, true));
  EXPECT_EQ(hit.time, 225981);
  EXPECT_EQ(hit.selfAt[1], 70619);
  EXPECT_EQ(hit.overlap, 5120 + 72325);
  EXPECT_EQ(hit.selfHalfWidth, 4300);
  EXPECT_EQ(hit.threatRadius, 5631);
  EXPECT_TRUE(hit.threatIsBody);
  EXPECT_TRUE(hit.threatIsPlayer);

  // An aim short of the contact stays.
  int32_t shortAim[3] = {0, 10 * kUnit, 0};
  EXPECT_FALSE(ta.queue(game, game.vehicles[0], shortAim));
  EXPECT_EQ(shortAim[1], 10 * kUnit);

  // A contact within K of the car stops it where it is.
  Game& close = carTowardsPlayer(5 * kUnit);
  int32_t stop[3] = {0, 100 * kUnit, 0};
  ASSERT_TRUE(close.traffic.avoidance.queue(close, close.vehicles[0], stop));
  EXPECT_EQ(std::vector<int32_t>(stop, stop + 3), std::vector<int32_t>(3, 0));

  // An undriven car, or one not tracked, predicts nothing.
  Game& parked = carTowardsPlayer(20 * kUnit);
  parked.peds.peds.clear();
  int32_t keep[3] = {0, 100 * kUnit, 0};
  EXPECT_FALSE(parked.traffic.avoidance.queue(parked, parked.vehicles[0], keep));
  const Vehicle stranger = upright(99, 0, 0);
  EXPECT_FALSE(parked.traffic.avoidance.intercept(parked, stranger, hit, true, true));
}

TEST(AvoidanceQueue, TheAimStaysKShortOfTheContactNeverPastThePlayer) {
  // Head-on at the standing player at v units/s: disc = 498960 v², q = 128 v
  // and t = (2 q · ahead − ⌊√disc⌋ × 4096) / (q² >> 11), the car meeting the
  // player where the gap less 11302 is closed. The aim is K = 15664 short of
  // that, or the car itself when the contact lies nearer than K.
  struct Case {
    int32_t ahead;  // units
    int32_t speed;  // units per second
    int32_t contact;
    int32_t aim;
  };
  const Case cases[] = {
      {30, 20, 111578, 95914},
      {12, 7, 37851, 22187},
      {10, 10, 29659, 13995},
      {8, 15, 21466, 5802},
      {6, 10, 13275, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead);
    Game& game = carTowardsPlayer(c.ahead * kUnit, c.speed * kUnit);
    TA& ta = game.traffic.avoidance;
    int32_t aim[3] = {0, 100 * kUnit, 0};
    ASSERT_TRUE(ta.queue(game, game.vehicles[0], aim));
    TA::Intercept hit;
    ASSERT_TRUE(ta.intercept(game, game.vehicles[0], hit, true, true));
    EXPECT_EQ(hit.selfAt[1], c.contact);
    EXPECT_EQ(std::vector<int32_t>(aim, aim + 3), (std::vector<int32_t>{0, c.aim, 0}));
    EXPECT_LT(aim[1], c.ahead * kUnit);
  }
}

TEST(AvoidanceQueue, ACarBehindAFasterOneKeepsItsAim) {
  // Car 8, ten units ahead at 20 units/s, pulls away from car 5 at 10
  // units/s: they touched 0.75 s back and come no nearer. The player stands
  // behind.
  Game& game = carTowardsPlayer(-30 * kUnit);
  Vehicle faster = upright(8, 0, 10 * kUnit);
  faster.vel[1] = 20 * kUnit;
  game.vehicles.push_back(faster);
  TA& ta = game.traffic.avoidance;
  ta.update(game);
  int32_t aim[3] = {0, 100 * kUnit, 0};
  EXPECT_FALSE(ta.queue(game, game.vehicles[0], aim));
  EXPECT_EQ(aim[1], 100 * kUnit);
  TA::Intercept hit;
  EXPECT_FALSE(ta.intercept(game, game.vehicles[0], hit, true, true));
}

TEST(AvoidanceQuery, PedSeesTheCarComingAndTheThreatIsFollowed) {
  // A ped standing at the origin facing north, a car 20 units north coming
  // south at 10 units/s. The ped's r1 5376, the car's base 4096 + 204 with
  // 4300 × 205 >> 12 = 215 extra: R = 9891.
  Game& game = avoidanceGame();
  Vehicle car = upright(6, 0, 20 * kUnit);
  car.vel[1] = -10 * kUnit;
  game.vehicles.push_back(car);
  Pedestrians::Ped ped;
  ped.key = 3;
  ped.body.pos[0] = ped.body.pos[1] = ped.body.pos[2] = 0;
  game.peds.peds.push_back(ped);
  game.player.pos[0] = 90 * kUnit;
  TA& ta = game.traffic.avoidance;
  ta.update(game);
  TA::Intercept hit;
  ASSERT_TRUE(ta.interceptPed(game, 3, hit));
  EXPECT_EQ(hit.time, 230497);
  EXPECT_EQ(hit.threatAt[1], 9889);
  EXPECT_EQ(hit.threatUid, 6u);
  EXPECT_FALSE(hit.threatIsBody);
  EXPECT_EQ(hit.threatRadius, 4300 + 107);
  EXPECT_FALSE(ta.interceptPed(game, 4, hit));

  // Later ticks follow only the known threat, from where things are then.
  game.localArea.pavementRebuilt = false;
  game.localArea.idleTick = true;
  ta.update(game);
  game.vehicles[0].pos[1] = 10 * kUnit;
  ASSERT_TRUE(ta.interceptPed(game, 3, hit));
  EXPECT_LT(hit.time, 230497 / 2);
  // The car leaves the game: the ped is no longer threatened.
  game.vehicles.clear();
  ta.update(game);
  EXPECT_FALSE(ta.interceptPed(game, 3, hit));
}

}  // namespace
