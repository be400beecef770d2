#include <gtest/gtest.h>

#include "ped_city.h"
#include "testkit/ped_sprites_writer.h"

using namespace pedcity;

namespace {

constexpr int32_t kUnit = 4096;

ZoneManager::PopulationInfo weights(std::initializer_list<std::pair<int, int>> typeWeights) {
  ZoneManager::PopulationInfo p;
  for (auto [type, w] : typeWeights) p.weights[type] = w;
  return p;
}

TEST(PedSpawning, RollTypeWalksTheWeights) {
  loadCity();
  EXPECT_EQ(Pedestrians::rollType(weights({})), -1);
  const auto profile = weights({{1, 5}, {10, 3}});
  const std::pair<int, int> cases[] = {{4, 1}, {5, 10}, {7, 10}};
  for (auto [r, type] : cases) {
    seedFor32(8, unsigned(r));
    EXPECT_EQ(Pedestrians::rollType(profile), type) << r;
  }
}

TEST(PedSpawning, AppearanceGivesKeysAndSubTypes) {
  Game& game = loadCity();
  Pedestrians& peds = game.peds;
  ZoneManager::PopulationInfo profile;
  Pedestrians::Ped a, b;
  ASSERT_TRUE(peds.appearance(game, a, 1, profile, -1));
  ASSERT_TRUE(peds.appearance(game, b, 1, profile, -1));
  EXPECT_EQ(a.key, 1u);
  EXPECT_EQ(b.key, 2u);
  EXPECT_EQ(a.choiceArmed, 1);

  // Police: the argument, else the traffic's choice (no draw without a
  // wanted level).
  Pedestrians::Ped cop;
  ASSERT_TRUE(peds.appearance(game, cop, 10, profile, 2));
  EXPECT_EQ(cop.subType, 0);  // the sample city has only sub type 0: falls back
  const unsigned seed = 9;
  RandInit(seed);
  ASSERT_TRUE(peds.appearance(game, cop, 10, profile, -1));
  EXPECT_EQ(cop.subType, 0);

  // A type without records fails, after taking its key; so does a negative
  // type.
  Pedestrians::Ped none;
  EXPECT_FALSE(peds.appearance(game, none, 4, profile, -1));
  EXPECT_FALSE(peds.appearance(game, none, -1, profile, -1));
  EXPECT_FALSE(peds.appearance(game, none, 25, profile, -1));
  EXPECT_EQ(peds.nextKey, 8);
}

TEST(PedSpawning, CopSubTypeByWantedLevel) {
  Game& game = loadCity();
  struct Case {
    int level, r, sub;
  };
  const Case cases[] = {{2, -1, 0}, {3, 20, 3}, {3, 21, 0}, {4, 40, 2}, {5, 55, 2}, {5, 56, 0}, {6, 70, 0}, {6, 71, 1}};
  for (const Case& c : cases) {
    game.wanted.level = c.level;
    const unsigned seed = seedFor16({{100, c.r}});  // -1: any draw
    EXPECT_EQ(game.traffic.copSubType(game), c.sub) << c.level << " " << c.r;
    EXPECT_EQ(draws16Since(seed), c.r < 0 ? 0 : 1);
  }
}

TEST(PedSpawning, Type1SubTypeFromTheZonesModelList) {
  Game& game = loadCity();
  // Records: 0 = (1, 0), 1 = (1, 1), 2 = (10, 0).
  game.traffic.modelLists = {{{0, 0}, {2, 0}}, {{0, 3}, {1, 2}}};
  ZoneManager::PopulationInfo profile;
  // Weights all 0: sub type 0 and no draw beyond the dresser's, as with no
  // list at all.
  int draws[2];
  for (int list : {0, 99}) {
    profile.pedModelList = list;
    const unsigned seed = 3;
    RandInit(seed);
    Pedestrians::Ped ped;
    ASSERT_TRUE(game.peds.appearance(game, ped, 1, profile, -1));
    EXPECT_EQ(ped.subType, 0);
    draws[list ? 1 : 0] = draws16Since(seed);
  }
  EXPECT_EQ(draws[0], draws[1]);

  // Weights 3 and 2: a draw of 2 names record 0, a draw of 3 record 1.
  profile.pedModelList = 1;
  const std::pair<int, int> picks[] = {{2, 0}, {3, 1}};
  for (auto [r, sub] : picks) {
    seedFor16({{5, r}});
    Pedestrians::Ped ped;
    ASSERT_TRUE(game.peds.appearance(game, ped, 1, profile, -1));
    EXPECT_EQ(ped.subType, sub) << r;
  }
}

TEST(PedSpawning, SpawnedPedStandsOnTheLinkFacingItsTarget) {
  Game& game = loadCity();
  const int32_t point[3] = {-30 * kUnit, 20 * kUnit, 0};
  ASSERT_TRUE(game.peds.spawnAt(game, 1, ZoneManager::PopulationInfo{}, point, west(0), west(1)));
  ASSERT_EQ(game.peds.peds.size(), 1u);
  const Pedestrians::Ped& ped = game.peds.peds[0];
  EXPECT_EQ(ped.body.pos[0], point[0]);
  EXPECT_TRUE(same(ped.from, west(0)));
  EXPECT_TRUE(same(ped.to, west(1)));
  EXPECT_LE(std::abs(ped.target[0] + 20 * kUnit), 3072);
  EXPECT_LE(std::abs(ped.target[1] - 20 * kUnit), 3072);
  EXPECT_GT(ped.body.facing[0], 4000);  // facing +x, towards the target
  EXPECT_EQ(ped.body.isPlayer, 0);
  EXPECT_EQ(ped.walkMode, 1);
  EXPECT_FALSE(game.peds.spawnAt(game, 4, ZoneManager::PopulationInfo{}, point, west(0), west(1)));
  EXPECT_EQ(game.peds.peds.size(), 1u);
}

// A car standing at (10, -30) facing +x (its forward axis is world +x, its
// right axis world -y), with its driver's seat and door points.
Vehicle& car(Game& game, uint32_t id) {
  Vehicle v;
  v.id = id;
  v.pos[0] = 10 * kUnit;
  v.pos[1] = -30 * kUnit;
  const int16_t orient[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
  std::copy(orient, orient + 9, v.orient);
  v.vel[0] = 3 * kUnit;
  v.seatPos[0][0] = -kUnit / 2, v.seatPos[0][1] = kUnit / 4, v.seatPos[0][2] = kUnit;
  v.seatPos[1][0] = kUnit / 2;
  v.doorPos[0][0] = -kUnit, v.doorPos[0][1] = kUnit / 4;
  v.hasDoor[0] = 1;
  v.engineOn = 1;
  game.vehicles.push_back(v);
  return game.vehicles.back();
}

TEST(PedOccupants, DriverSitsHiddenAtTheSeat) {
  Game& game = loadCity();
  Vehicle& v = car(game, 7);
  ZoneManager::PopulationInfo profile;
  ASSERT_TRUE(game.peds.createDriver(game, v, 1, profile, -1));
  const Pedestrians::Ped& d = game.peds.peds[0];
  EXPECT_EQ(v.occupants[0], int32_t(d.key));
  EXPECT_EQ(d.vehicle, 7u);
  EXPECT_EQ(d.seat, 0);
  EXPECT_EQ(d.body.seated, 1);
  EXPECT_EQ(d.body.hidden, 1);
  // Seat (-0.5, 0.25, 1) local: world x = 10 + 0.25, y = -30 + 0.5.
  EXPECT_EQ(d.body.pos[0], 10 * kUnit + kUnit / 4);
  EXPECT_EQ(d.body.pos[1], -30 * kUnit + kUnit / 2);
  EXPECT_EQ(d.body.heading(), 16383);  // facing +x, as the car

  // Taken seat, wrecked car, no id, or a type without record: no driver.
  EXPECT_FALSE(game.peds.createDriver(game, v, 1, profile, -1));
  Vehicle& wreck = car(game, 8);
  wreck.dead = 1;
  EXPECT_FALSE(game.peds.createDriver(game, wreck, 1, profile, -1));
  Vehicle& anonymous = car(game, 0);
  EXPECT_FALSE(game.peds.createDriver(game, anonymous, 1, profile, -1));
  Vehicle& free = car(game, 9);
  EXPECT_FALSE(game.peds.createDriver(game, free, 4, profile, -1));
  EXPECT_EQ(free.occupants[0], -1);
  EXPECT_EQ(game.peds.peds.size(), 1u);
}

TEST(PedOccupants, TheDriverLeavesThroughTheDoorAndRunsOff) {
  Game& game = loadCity();
  Vehicle& v = car(game, 7);
  ASSERT_TRUE(game.peds.createDriver(game, v, 1, ZoneManager::PopulationInfo{}, -1));
  const uint32_t key = game.peds.peds[0].key;
  for (int tick = 0; tick < 3; ++tick) game.peds.updateOccupant(game, game.peds.peds[0]);  // riding along
  EXPECT_EQ(game.peds.peds[0].body.vel[0], 3 * kUnit);

  EXPECT_FALSE(game.peds.exitOccupant(game, v, 0, false));
  Pedestrians::Ped& ped = *game.peds.find(key);
  EXPECT_EQ(ped.exiting, 1);
  EXPECT_EQ(ped.body.hidden, 0);
  EXPECT_EQ(ped.body.seated, 1);
  EXPECT_EQ(ped.exitFrom[2], kUnit - 10240);
  EXPECT_EQ(ped.exitTo[1], kUnit / 4 - 2048);
  EXPECT_EQ(ped.exitStep[0], 0);  // no sprite set: no pace
  EXPECT_EQ(ped.body.animA, 14 + int32_t(ped.body.model) * 275);
  EXPECT_EQ(v.openDoors & 1, 1);
  EXPECT_EQ(v.physics, 1);
  EXPECT_FALSE(game.peds.exitOccupant(game, v, 0, false));  // already leaving

  // The one-shot ends (at once without sprites): the ped stands at the door
  // point, on foot, and flees its car.
  game.peds.updateOccupant(game, ped);
  EXPECT_EQ(ped.exiting, 0);
  EXPECT_EQ(ped.vehicle, 0u);
  EXPECT_EQ(ped.seat, -1);
  EXPECT_EQ(ped.body.seated, 0);
  EXPECT_EQ(v.occupants[0], -1);
  EXPECT_EQ(v.engineOn, 0);
  EXPECT_EQ(ped.fleeing, 1);
  EXPECT_EQ(ped.fleeSource, 7u);
  // Door point (-1, 0.25 - 0.5, 0) local: world x = 10 - 0.25, y = -29.
  EXPECT_EQ(ped.body.pos[0], 10 * kUnit - kUnit / 4);
  EXPECT_EQ(ped.body.pos[1], -29 * kUnit);
  EXPECT_TRUE(game.peds.exitOccupant(game, v, 0, false));  // the seat is free
}

// With the exit pair at rate 256 over 4 frames the exit takes
// n / r = (4 × 30) / (256 × 16 >> 12) = 120 ticks' worth: each tick moves
// 4096 / 120 = 34 / 4096 of the way from the lowered seat to the door.
TEST(PedOccupants, TheExitIsPacedByTheSpriteAnimation) {
  Game& game = loadCity();
  using testkit::PedAnimationRecord;
  const auto anim = PedAnimationRecord::simple(4, 256, true);
  game.pedSprites.animTable = testkit::ped_anim_table({{275 + 14, anim}, {275 + 15, anim}});
  Vehicle& v = car(game, 7);
  ASSERT_TRUE(game.peds.createDriver(game, v, 1, ZoneManager::PopulationInfo{}, -1));
  Pedestrians::Ped& ped = game.peds.peds[0];
  ped.body.model = 1;  // the exit pair of model 1
  ASSERT_FALSE(game.peds.exitOccupant(game, v, 0, false));
  // From (-0.5, 0.25, 1 - 2.5) to (-1, 0.25 - 0.5, 0): (-2048, -2048, 6144).
  EXPECT_EQ(ped.exitStep[0], -17);
  EXPECT_EQ(ped.exitStep[1], -17);
  EXPECT_EQ(ped.exitStep[2], 51);
  game.peds.updateOccupant(game, ped);
  EXPECT_EQ(ped.exitFrom[0], -kUnit / 2 - 17);
  EXPECT_EQ(ped.exiting, 1);
  int ticks = 1;
  while (ped.exiting && ticks < 1000) game.peds.updateOccupant(game, ped), ++ticks;
  EXPECT_GT(ticks, 90);  // the one-shot plays its frames first
  EXPECT_EQ(ped.body.pos[0], 10 * kUnit - kUnit / 4);
  EXPECT_EQ(ped.body.pos[1], -29 * kUnit);
  game.pedSprites.animTable.clear();
}

// A damaged exit pair must not stop the game: where n / r rounds to 0 (a
// negative rate above the frame count) the exit has no pace, as at rate 0;
// other negative rates keep the plain formula.
TEST(PedOccupants, AnExitPairWithAStrangeRateGivesAStep) {
  using testkit::PedAnimationRecord;
  const struct {
    const char* what;
    uint16_t frames;
    int16_t rate;
    int16_t step[3];
  } cases[] = {
      {"rate 0", 4, 0, {0, 0, 0}},
      {"a negative rate beyond the frames", 1, -32768, {0, 0, 0}},
      {"no frames and a negative rate", 0, -256, {0, 0, 0}},
      // r = -16, n / r = 30 / -16 = -1: a whole step backwards.
      {"a small negative rate", 1, -4096, {2048, 2048, -6144}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game& game = loadCity();
    const auto anim = PedAnimationRecord::simple(c.frames, c.rate, true);
    game.pedSprites.animTable = testkit::ped_anim_table({{275 + 14, anim}, {275 + 15, anim}});
    Vehicle& v = car(game, 7);
    ASSERT_TRUE(game.peds.createDriver(game, v, 1, ZoneManager::PopulationInfo{}, -1));
    Pedestrians::Ped& ped = game.peds.peds[0];
    ped.body.model = 1;
    ASSERT_FALSE(game.peds.exitOccupant(game, v, 0, false));
    EXPECT_EQ(ped.exiting, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ped.exitStep[i], c.step[i]) << i;
  }
  TheGame().pedSprites.animTable.clear();
}

// An exit that drops the driver (the flight after a hit) takes the car from
// traffic at once, so that nobody steers it while the driver gets out; a
// plain exit leaves the record to traffic.
TEST(PedOccupants, AFleeingDriverTakesTheCarFromTraffic) {
  for (bool hit : {true, false}) {
    SCOPED_TRACE(hit ? "fleeing after a hit" : "a plain exit");
    Game& game = loadCity();
    game.traffic.drivers.clear();
    Vehicle& v = car(game, 7);
    ASSERT_TRUE(game.peds.createDriver(game, v, 1, ZoneManager::PopulationInfo{}, -1));
    game.traffic.drivers[7] = Traffic::Driver{};
    game.traffic.drivers[7].controls.throttle = 4096;
    Pedestrians::Ped& ped = game.peds.peds[0];
    if (hit) {
      const int32_t from[3] = {0, 0, 0};
      game.peds.fleeFromVehicle(game, ped, v, from, 0);
    } else {
      ASSERT_FALSE(game.peds.exitOccupant(game, v, 0, false));
    }
    EXPECT_EQ(ped.exiting, 1);
    EXPECT_EQ(game.traffic.drivers.count(7), hit ? 0u : 1u);
    EXPECT_EQ(game.traffic.controls(7).throttle, hit ? 0 : 4096);
  }
}

// A cop that got out of its pursuing car stays to fight or arrest: at the
// end of the exit its no-flight flag and any flight are cleared.
TEST(PedOccupants, ACopOutOfItsPursuingCarDoesNotFlee) {
  Game& game = loadCity();
  Vehicle& v = car(game, 7);
  ASSERT_TRUE(game.peds.createDriver(game, v, 10, ZoneManager::PopulationInfo{}, 0));
  Pedestrians::Ped& cop = game.peds.peds[0];
  cop.policeLeftCar = 1;
  cop.fleeing = 1;  // left over from before it drove
  cop.fleeSource = 3;
  cop.fleeAim[0] = kUnit;
  ASSERT_FALSE(game.peds.exitOccupant(game, v, 0, false));
  game.peds.updateOccupant(game, cop);  // ends at once without sprites
  EXPECT_EQ(cop.exiting, 0);
  EXPECT_EQ(cop.vehicle, 0u);
  EXPECT_EQ(cop.policeLeftCar, 0);
  EXPECT_EQ(cop.fleeing, 0);
  EXPECT_EQ(cop.fleeFree, 0);
  EXPECT_EQ(cop.fleeSource, 0u);
  EXPECT_EQ(cop.fleeFrom[0], 0);
  EXPECT_EQ(cop.fleeAim[0], 0);
}

TEST(PedOccupants, ExitRequestsOnOddSlots) {
  Game& game = loadCity();
  Vehicle& v = car(game, 7);
  EXPECT_FALSE(game.peds.exitOccupant(game, v, 4, false));
  EXPECT_TRUE(game.peds.exitOccupant(game, v, 1, false));  // empty
  v.occupants[1] = -2;
  EXPECT_FALSE(game.peds.exitOccupant(game, v, 1, false));  // the player
  v.occupants[2] = 55;                                      // a ped that is gone
  EXPECT_TRUE(game.peds.exitOccupant(game, v, 2, false));
  EXPECT_EQ(v.occupants[2], -1);
}

TEST(PedOccupants, ReleaseAndDiscard) {
  Game& game = loadCity();
  Vehicle& v = car(game, 7);
  ZoneManager::PopulationInfo profile;
  ASSERT_TRUE(game.peds.createDriver(game, v, 1, profile, -1));
  Pedestrians::Ped passenger;
  ASSERT_TRUE(game.peds.appearance(game, passenger, 1, profile, -1));
  passenger.vehicle = 7, passenger.seat = 1, passenger.body.seated = 1;
  v.occupants[1] = int32_t(passenger.key);
  game.peds.peds.push_back(passenger);
  game.peds.peds[0].puppet = 1;  // a puppet drives

  game.peds.releaseOccupants(game, v, true);
  for (const auto& p : game.peds.peds) {
    EXPECT_EQ(p.vehicle, 0u);
    EXPECT_EQ(p.body.seated, 0);
  }
  EXPECT_EQ(game.peds.peds[0].deathTicks, -1);
  EXPECT_EQ(game.peds.peds[0].body.dead, 0);
  EXPECT_EQ(game.peds.peds[1].deathTicks, 0);
  EXPECT_EQ(game.peds.peds[1].body.dead, 1);
  EXPECT_EQ(v.occupants[0], -1);
  EXPECT_EQ(v.occupants[1], -1);

  // Discarding deletes the occupants only, keeping the others' order.
  Vehicle& other = car(game, 8);
  Vehicle& cab = game.vehicles[0];
  ASSERT_TRUE(game.peds.createDriver(game, other, 1, profile, -1));
  ASSERT_TRUE(game.peds.createDriver(game, cab, 1, profile, -1));
  const uint32_t kept = game.peds.peds[2].key;
  game.peds.discardOccupants(cab);
  ASSERT_EQ(game.peds.peds.size(), 3u);
  EXPECT_EQ(game.peds.peds[2].key, kept);
  EXPECT_EQ(cab.occupants[0], -1);
  Vehicle none;
  game.peds.discardOccupants(none);  // id 0 names no vehicle: peds on foot stay
  EXPECT_EQ(game.peds.peds.size(), 3u);
}

// Collection after sectors unload: peds on foot outside the loaded
// sectors go; riders, puppets and peds in loaded sectors stay, in order.
TEST(PedSpawning, CollectionTakesThePedsOnFootInUnloadedSectors) {
  Game& game = loadCity();
  game.sectors.reset();
  game.sectors.hold(0, 0);
  const int32_t away = 500 * kUnit;  // some sectors off
  ASSERT_TRUE(game.sectors.loadedAt(0, 0));
  ASSERT_FALSE(game.sectors.loadedAt(away, 0));
  ASSERT_FALSE(game.sectors.loadedAt(0, away));
  const struct {
    int32_t x, y;
    uint32_t vehicle;
    uint8_t puppet;
    bool stays;
  } peds[] = {
      {away, 0, 0, 0, false},  // on foot, sector unloaded
      {0, 0, 0, 0, true},      // on foot, sector loaded
      {away, 0, 9, 0, true},   // in a vehicle
      {away, 0, 0, 1, true},   // a puppet
      {away, 0, 0, 0, false},
      {0, 0, 0, 0, true},
      {0, away, 0, 0, false},  // the x of a loaded sector, the y of an unloaded one; last
  };
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < std::size(peds); ++i) {
    Pedestrians::Ped ped;
    ped.key = i + 1;
    ped.body.pos[0] = peds[i].x;
    ped.body.pos[1] = peds[i].y;
    ped.vehicle = peds[i].vehicle;
    ped.puppet = peds[i].puppet;
    game.peds.peds.push_back(ped);
    if (peds[i].stays) kept.push_back(ped.key);
  }
  game.peds.collect(game);
  std::vector<uint32_t> left;
  for (const auto& ped : game.peds.peds) left.push_back(ped.key);
  EXPECT_EQ(left, kept);
  game.sectors.reset();
}

}  // namespace
