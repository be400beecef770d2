// The ped tick: each ped stepped by its state, bodies pushed apart, cars
// running peds over, the roof boxes of parked cars, the goodies decision
// and the despawn of far, unseen peds.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "ped_city.h"
#include "testkit/heap_count.h"

namespace {

using namespace pedcity;
using Ped = Pedestrians::Ped;

constexpr int32_t kUnit = 4096;

// A car at a point with the world's axes: 2 units wide, 4 long, 1.5 high.
Vehicle car(uint32_t id, int32_t x, int32_t y) {
  Vehicle v;
  v.id = id;
  v.pos[0] = x;
  v.pos[1] = y;
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy_n(identity, 9, v.orient);
  v.halfExt[0] = kUnit;
  v.halfExt[1] = 2 * kUnit;
  v.halfExt[2] = 3 * kUnit / 4;
  return v;
}

Ped walker(uint32_t key, int32_t x, int32_t y) {
  Ped ped;
  ped.key = key;
  ped.body.pos[0] = x;
  ped.body.pos[1] = y;
  return ped;
}

// The city with the player at the origin and the game camera there looking
// away from +y, where the tests put their peds.
Game& tickCity() {
  Game& game = loadCity();
  game.peds.nextKey = 100;  // puppets get keys apart from the hand-made peds
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  const int32_t at[3] = {0, 0, 0};
  game.cameraView.set(at, 0x8000, 0, 640, 480, 0x1000);
  const int32_t probe[3] = {0, 80 * kUnit, 0};
  EXPECT_FALSE(game.cameraView.canSee(probe, 2 * kUnit));
  return game;
}

TEST(PedContacts, TouchingNowOrWithinTheTick) {
  struct Case {
    const char* name;
    int32_t gap;    // 20.12 between the centres along y
    int32_t speed;  // of the first body toward the second
    bool want;
  };
  const Case cases[] = {
      {"2.4 units apart touch", 9830, 0, true},
      {"3 units apart closing at 0.66 units a tick", 3 * kUnit, 81920, true},
      {"3 units apart closing at 0.33 units a tick", 3 * kUnit, 40960, false},
      {"3 units apart moving away", 3 * kUnit, -81920, false},
  };
  for (const Case& c : cases) {
    Player a, b;
    a.pos[0] = a.pos[1] = a.pos[2] = 0;
    b.pos[0] = b.pos[2] = 0;
    b.pos[1] = c.gap;
    a.vel[1] = c.speed;
    EXPECT_EQ(Pedestrians::touching(a, b), c.want) << c.name;
    EXPECT_EQ(Pedestrians::touching(b, a), c.want) << c.name;
  }
}

TEST(PedContacts, TwoPedsCloserThan2AndAHalfUnitsPushApart) {
  Game& game = loadCity();
  game.player.hidden = 1;  // the player takes no part
  game.peds.peds.push_back(walker(1, 0, 0));
  game.peds.peds.push_back(walker(2, 0, 9830));  // 2.4 units ahead
  game.peds.peds[0].body.vel[1] = 8192;         // walking into the other at 2 units/s
  game.peds.contacts(game);
  // Normal (0, -4096, 0): r = -8192, k = -8272, so 8192 - 8272.
  EXPECT_EQ(game.peds.peds[0].body.vel[1], -80);
  // The second sees the first's new velocity, already moving apart.
  EXPECT_EQ(game.peds.peds[1].body.vel[1], 0);
}

// A body's step can carry it across cells of the search's grid, and along
// a diagonal a square search's corners are out of reach: each pair found
// or passed over as the two bodies alone decide, whichever of them comes
// first in the list.
TEST(PedContacts, AFastBodyMeetsOnlyThoseItsStepReaches) {
  struct Case {
    const char* name;
    int32_t vel[2];    // of the first body, at the origin
    int32_t at[2];     // of the second
    int32_t atVel[2];  // and its velocity
    bool want;
  };
  // 174463 a second is a step of 5792 a tick on each axis (8191.1 along the
  // diagonal), 493448 one of 16384: touching takes a gap under 2.5 units
  // (10240) plus the step.
  const Case cases[] = {
      {"along the diagonal, just within", {174463, 174463}, {13032, 13032}, {0, 0}, true},   // 18430.0
      {"along the diagonal, just beyond", {174463, 174463}, {13034, 13034}, {0, 0}, false},  // 18432.8
      {"4 units a tick, 6.3 units ahead", {493448, 0}, {26000, 0}, {0, 0}, true},
      {"4 units a tick, 6.6 units ahead", {493448, 0}, {27000, 0}, {0, 0}, false},
      {"the standing body first, 4 units a tick toward it", {0, 0}, {26000, 0}, {-493448, 0}, true},
  };
  for (const Case& c : cases) {
    Game& game = loadCity();
    game.player.hidden = 1;
    game.peds.peds.clear();
    game.peds.peds.push_back(walker(1, 0, 0));
    game.peds.peds.push_back(walker(2, c.at[0], c.at[1]));
    Player& a = game.peds.peds[0].body;
    Player& b = game.peds.peds[1].body;
    std::copy_n(c.vel, 2, a.vel);
    std::copy_n(c.atVel, 2, b.vel);
    game.peds.contacts(game);
    const bool met = !std::equal(c.vel, c.vel + 2, a.vel) || !std::equal(c.atVel, c.atVel + 2, b.vel);
    EXPECT_EQ(met, c.want) << c.name;
  }
}

TEST(PedContacts, APlayerOnFootTakesPartFirst) {
  Game& game = loadCity();
  game.peds.nextKey = 100;  // puppets get keys apart from the hand-made peds
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
  game.player.vel[1] = 8192;
  game.peds.peds.push_back(walker(1, 0, 9830));
  game.peds.contacts(game);
  EXPECT_EQ(game.player.vel[1], -80);
  game.player.vel[1] = 8192;
  game.playerVehicle = 0;  // in a vehicle: no part
  game.peds.contacts(game);
  EXPECT_EQ(game.player.vel[1], 8192);
  game.playerVehicle = -1;
}

TEST(PedContacts, ACarDrivingIntoAPedPushesItAlong) {
  Game& game = loadCity();
  game.vehicles.push_back(car(3, 0, 0));
  game.vehicles[0].vel[1] = 40960;  // 10 units/s
  game.peds.peds.push_back(walker(1, 0, 3 * kUnit));  // a unit past the front
  Ped& ped = game.peds.peds[0];
  game.peds.runOver(game, ped);
  EXPECT_GT(ped.body.vel[1], 30000);
  EXPECT_GT(ped.body.vel[2], 0);
  // Beside the car and out of its way: nothing.
  Ped aside = walker(2, 5 * kUnit, 0);
  game.peds.runOver(game, aside);
  EXPECT_EQ(aside.body.vel[1], 0);
}

TEST(PedContacts, APlayersCarAt30UnitsASecondKillsAndCounts) {
  Game& game = loadCity();
  game.stats.reset();
  game.vehicles.push_back(car(3, 0, 0));
  game.vehicles[0].vel[1] = 30 * kUnit;
  game.playerVehicle = 0;
  game.peds.peds.push_back(walker(1, 0, 3 * kUnit));
  Ped& ped = game.peds.peds[0];
  game.peds.runOver(game, ped);
  EXPECT_EQ(ped.body.dead, 1);
  EXPECT_EQ(ped.deathTicks, 0);
  EXPECT_EQ(ped.rollTicks, -1);
  EXPECT_EQ(game.stats.get(StatField::pedsKilled), 1u);
  game.playerVehicle = -1;
}

TEST(PedContacts, MoreSpinningCarsThanEverBeforeTakeNoHeap) {
  Game& game = loadCity();
  for (uint32_t id = 1; id <= 40; ++id) game.vehicles.push_back(car(id, int32_t(id) * 10 * kUnit, 50 * kUnit));
  Ped ped = walker(1, 0, 0);
  game.peds.runOver(game, ped);  // none spins yet
  for (Vehicle& v : game.vehicles) v.angVel[2] = 4096;
  const testkit::HeapCount heap;
  game.peds.runOver(game, ped);  // every one spins, so every one is tried
  EXPECT_EQ(heap.count(), 0u);
  EXPECT_EQ(ped.body.vel[1], 0);
}

TEST(PedContacts, ABodyUnderACarFindsItAbove) {
  Game& game = loadCity();
  game.vehicles.push_back(car(3, 0, 0));
  Player body;
  body.pos[0] = body.pos[1] = body.pos[2] = 0;
  EXPECT_TRUE(Pedestrians::vehicleAbove(game, body));
  body.pos[0] = 3 * kUnit;
  EXPECT_FALSE(Pedestrians::vehicleAbove(game, body));
}

TEST(PedUpdate, ParkedUprightCarsAreRoofBoxes) {
  Game& game = tickCity();
  game.vehicles.push_back(car(3, 10 * kUnit, 20 * kUnit));
  game.vehicles.push_back(car(4, 30 * kUnit, 20 * kUnit));
  game.vehicles[1].vel[2] = 1;  // any motion: no roof
  game.vehicles.push_back(car(5, 50 * kUnit, 20 * kUnit));
  game.vehicles[2].orient[8] = 4055;  // tilted just enough
  game.peds.peds.push_back(walker(1, 0, 10 * kUnit));
  game.peds.peds[0].walkMode = 2;  // standing idle
  game.peds.peds[0].idleTicks = 100;
  game.peds.update(game);
  const std::vector<Collision::Box>& roofs = game.peds.roofsOf(game.peds.peds[0].body);
  ASSERT_EQ(roofs.size(), 1u);
  EXPECT_EQ(roofs[0].x, 10 * kUnit);
  EXPECT_EQ(roofs[0].y, 20 * kUnit);
  EXPECT_EQ(roofs[0].z, 3 * kUnit / 4);
  EXPECT_EQ(roofs[0].hx, kUnit);
  EXPECT_EQ(roofs[0].hy, 2 * kUnit);
  EXPECT_EQ(roofs[0].hz, 3 * kUnit / 4);
  EXPECT_EQ(roofs[0].yaw, 0);
}

// The walkers step against the tick's one list of roof boxes: a walker new
// to the tick, among parked cars, takes no storage of its own for them.
TEST(PedUpdate, AWalkerNewToTheTickStepsWithoutAllocating) {
  Game& game = tickCity();
  for (uint32_t i = 0; i < 8; ++i) game.vehicles.push_back(car(10 + i, int32_t(i) * 6 * kUnit, 40 * kUnit));
  const auto idler = [](uint32_t key) {
    Ped ped = walker(key, int32_t(key) * 3 * kUnit, 10 * kUnit);
    ped.walkMode = 2;  // standing idle
    ped.idleTicks = 100;
    return ped;
  };
  for (uint32_t key = 1; key <= 6; ++key) game.peds.peds.push_back(idler(key));
  game.peds.update(game);
  game.peds.update(game);
  game.peds.peds.back() = idler(7);
  const testkit::HeapCount count;
  game.peds.update(game);
  EXPECT_EQ(count.count(), 0u);
}

// A ped that gets into a vehicle keeps the roof boxes it was handed last, as
// if it had its own copy: stepping out later, it stands on those.
TEST(PedUpdate, ARiderKeepsTheRoofsItWasHandedLast) {
  Game& game = tickCity();
  game.vehicles.push_back(car(3, 10 * kUnit, 20 * kUnit));
  Ped ped = walker(1, 0, 10 * kUnit);
  ped.walkMode = 2;  // standing idle
  ped.idleTicks = 100;
  game.peds.peds.push_back(ped);
  game.peds.update(game);
  ASSERT_EQ(game.peds.roofsOf(game.peds.peds[0].body).size(), 1u);

  game.vehicles.push_back(car(4, 30 * kUnit, 20 * kUnit));
  Ped& rider = game.peds.peds[0];
  rider.vehicle = 3;
  rider.seat = 0;
  rider.body.seated = rider.body.hidden = 1;
  game.vehicles[0].occupants[0] = 1;
  game.peds.update(game);
  game.peds.update(game);
  EXPECT_EQ(game.peds.roofsOf(game.peds.peds[0].body).size(), 1u);
}

TEST(PedUpdate, EachPedStepsByItsState) {
  Game& game = tickCity();
  game.vehicles.push_back(car(3, 10 * kUnit, 20 * kUnit));
  Vehicle& taxi = game.vehicles[0];

  Ped rider = walker(1, 0, 0);
  rider.vehicle = 3;
  rider.seat = 0;
  rider.body.seated = rider.body.hidden = 1;
  rider.exitFrom[0] = kUnit;
  taxi.occupants[0] = 1;
  Ped lying = walker(2, 0, 4 * kUnit);
  lying.body.dead = 1;
  lying.deathTicks = 0;
  Ped risen = walker(3, 0, 8 * kUnit);
  risen.deathTicks = 5;
  Ped idler = walker(4, 0, 12 * kUnit);
  idler.walkMode = 2;
  idler.idleTicks = 100;
  idler.talkCooldown = 3;
  idler.body.doubleArmour = 1;
  uint32_t puppetKey = 0;
  for (Ped* p : {&rider, &lying, &risen, &idler}) game.peds.peds.push_back(*p);
  const int32_t spot[3] = {-10 * kUnit, 16 * kUnit, 0};
  puppetKey = game.peds.spawnPuppet(game, spot, 0, 1, 4, 5);

  game.peds.update(game);
  const Pedestrians& peds = game.peds;
  // The occupant rides at its seat point.
  EXPECT_EQ(peds.find(1)->body.pos[0], 11 * kUnit);
  EXPECT_EQ(peds.find(1)->body.pos[1], 20 * kUnit);
  // The dead lie on, counting; the one that got up counts no more.
  EXPECT_EQ(peds.find(2)->deathTicks, 1);
  EXPECT_EQ(peds.find(2)->acted, 1);
  EXPECT_EQ(peds.find(3)->deathTicks, -1);
  // Idling: armour flag cleared, chat cooldown counted down, the body acted.
  EXPECT_EQ(peds.find(4)->talkCooldown, 2);
  EXPECT_EQ(peds.find(4)->body.doubleArmour, 0);
  EXPECT_EQ(peds.find(4)->idleTicks, 99);
  // The puppet followed its drive state.
  EXPECT_EQ(peds.find(puppetKey)->acted, 1);
}

TEST(PedUpdate, TheDeadLeaveGoodiesButPuppetsNever) {
  Game& game = tickCity();
  Ped dead = walker(1, 0, 4 * kUnit);
  dead.body.dead = 1;
  dead.deathTicks = 0;
  dead.dropsWeapon = dead.dropsMoney = 0;
  game.peds.peds.push_back(dead);
  const int32_t spot[3] = {0, 8 * kUnit, 0};
  const uint32_t key = game.peds.spawnPuppet(game, spot, 0, 1, 4, 5);
  game.peds.find(key)->driveDead = 1;
  game.peds.find(key)->drivePosition[2] = game.peds.find(key)->body.pos[2];
  game.peds.update(game);
  EXPECT_EQ(game.peds.find(1)->dropDecided, 1);
  EXPECT_TRUE(game.peds.find(key)->body.dead);
  EXPECT_EQ(game.peds.find(key)->dropPending, 0);
  EXPECT_EQ(game.peds.find(key)->dropDecided, 0);
}

TEST(PedUpdate, FarUnseenPedsOnFootAreRemoved) {
  struct Case {
    const char* name;
    int32_t distance;  // along +y from the focus
    bool seated, puppet, seen;
    bool wantKept;
  };
  const Case cases[] = {
      {"a 4096th of a unit inside 85 units", 85 * kUnit - 1, false, false, false, true},
      {"at exactly 85 units", 85 * kUnit, false, false, false, false},
      {"far but in view", 85 * kUnit, false, false, true, true},
      {"far in a vehicle", 200 * kUnit, true, false, false, true},
      {"a far puppet", 200 * kUnit, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = tickCity();
    if (c.seen) {
      const int32_t at[3] = {0, 0, 0};
      game.cameraView.set(at, 0, 0, 640, 480, 0x1000);
      const int32_t probe[3] = {0, c.distance, 0};
      ASSERT_TRUE(game.cameraView.canSee(probe, 2 * kUnit));
    }
    Ped ped = walker(1, 0, c.distance);
    ped.walkMode = 2;
    ped.idleTicks = 100;
    if (c.seated) {
      game.vehicles.push_back(car(3, 0, c.distance));
      ped.vehicle = 3;
      ped.seat = 0;
      ped.body.seated = ped.body.hidden = 1;
    }
    ped.puppet = c.puppet;
    ped.body.puppet = c.puppet;
    game.peds.peds.push_back(ped);
    game.peds.update(game);
    EXPECT_EQ(game.peds.find(1) != nullptr, c.wantKept);
  }
}

TEST(PedUpdate, OnAClientOnlyPuppetsRun) {
  Game& game = tickCity();
  game.multiplayer.role = MultiplayerWorld::Client;
  Ped far = walker(1, 0, 300 * kUnit);
  far.walkMode = 2;
  far.idleTicks = 100;
  far.talkCooldown = 4;
  game.peds.peds.push_back(far);
  const int32_t spot[3] = {0, 8 * kUnit, 0};
  const uint32_t key = game.peds.spawnPuppet(game, spot, 0, 1, 4, 5);
  game.peds.update(game);
  game.multiplayer.role = MultiplayerWorld::Off;
  ASSERT_NE(game.peds.find(1), nullptr);
  EXPECT_EQ(game.peds.find(1)->idleTicks, 100);
  EXPECT_EQ(game.peds.find(1)->talkCooldown, 4);
  EXPECT_EQ(game.peds.find(key)->acted, 1);
}

}  // namespace
