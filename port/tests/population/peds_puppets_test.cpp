// Puppets: spawned with their own defaults, pulled toward or snapped to
// their drive state, seated where they are told, killed and revived by their
// driver, and removed only as puppets.
#include <gtest/gtest.h>

#include <algorithm>

#include "ped_city.h"

namespace {

using namespace pedcity;
using Ped = Pedestrians::Ped;

// Positions are fixed point at 4096 per unit, so 5 * kUnit is five units.
constexpr int32_t kUnit = 4096;

// Builds a two-seat vehicle at (x, y) with the identity orientation, so its local axes match the
// world's; half extents are 1 by 2 by 0.75 units.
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
  v.seatCount = 2;
  return v;
}

// A puppet standing at a point, its drive state there too.
Ped& puppetAt(Game& game, int32_t x, int32_t y) {
  const int32_t at[3] = {x, y, 0};
  const uint32_t key = game.peds.spawnPuppet(game, at, 0x1000, 1, 7, 8);
  Ped& ped = *game.peds.find(key);
  // Copying the spawned position into the drive state leaves no gap, so a later puppetStep moves
  // only what a test changes.
  std::copy_n(ped.body.pos, 3, ped.drivePosition);
  return ped;
}

TEST(Puppets, SpawnGivesAPuppetThatNeverTalksOrDrops) {
  Game& game = loadCity();
  // Presetting nextKey shows that spawnPuppet returns the current key and advances it by one: 40,
  // then 41.
  game.peds.nextKey = 40;
  const int32_t at[3] = {3 * kUnit, 4 * kUnit, 0};
  EXPECT_EQ(game.peds.spawnPuppet(game, at, 0x1000, 0, 7, 8), 40u);
  EXPECT_EQ(game.peds.nextKey, 41);
  const Ped& ped = game.peds.peds.back();
  EXPECT_EQ(ped.puppet, 1);
  EXPECT_EQ(ped.body.puppet, 1);
  EXPECT_EQ(ped.noTalk, 1);
  EXPECT_EQ(ped.voice, 0);
  EXPECT_EQ(ped.body.model, 0u);
  EXPECT_EQ(ped.body.colour0, 7u);
  EXPECT_EQ(ped.body.colour1, 8u);
  EXPECT_EQ(ped.dropsWeapon + ped.dropsMoney + ped.dropPending + ped.dropDecided, 0);
  EXPECT_EQ(ped.driveHeading, 0x1000);
  EXPECT_NEAR(ped.body.heading(), 0x1000, 4);
  EXPECT_EQ(ped.drivePosition[0], 3 * kUnit);
}

TEST(Puppets, PulledByAFifthWhenBehindAndSnappedWhenFarBehind) {
  Game& game = loadCity();
  Ped& ped = puppetAt(game, 0, 0);
  // A gap of 5 units is pulled by a fifth: 5 * 4096 / 5 = 4096, so the body moves exactly one
  // unit.
  ped.drivePosition[0] = 5 * kUnit;
  game.peds.puppetStep(game, ped);
  EXPECT_EQ(ped.body.pos[0], kUnit);
  EXPECT_EQ(ped.acted, 1);
  EXPECT_GT(ped.body.heading(), 0x1000);  // turning to walk toward +x

  ped.body.pos[0] = 0;
  // A gap of 7 units is far enough behind that the body lands on the drive position at once
  // instead of moving 7 / 5 = 1.4 units.
  ped.drivePosition[0] = 7 * kUnit;
  game.peds.puppetStep(game, ped);
  EXPECT_EQ(ped.body.pos[0], 7 * kUnit);

  // Close: stands facing the driver's heading.
  ped.driveHeading = 0x2000;
  // The gap is now 0, so the position holds and only the heading turns toward driveHeading.
  game.peds.puppetStep(game, ped);
  EXPECT_EQ(ped.body.pos[0], 7 * kUnit);
  EXPECT_NEAR(ped.body.heading(), 0x2000, 4);
}

TEST(Puppets, ARemotePuppetLeavesAnAIDriverAScriptedOneThrowsItOut) {
  // Both passes build the same scene, and only the remote flag differs.
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "scripted");
    Game& game = loadCity();
    game.vehicles.push_back(car(6, 10 * kUnit, 0));
    Ped driver;
    driver.key = 500;
    driver.vehicle = 6;
    driver.seat = 0;
    driver.body.seated = driver.body.hidden = 1;
    game.peds.peds.push_back(driver);
    game.vehicles[0].occupants[0] = 500;
    game.traffic.drivers.clear();
    // Car 6 has a traffic record, which the scripted puppet removes and the remote one leaves.
    game.traffic.drivers[6] = Traffic::Driver{};

    Ped& ped = puppetAt(game, 0, 0);
    const uint32_t key = ped.key;
    ped.remote = remote;
    // Driving seat 0 of car 6 is where AI ped 500 already sits, so the step must settle who keeps
    // the seat.
    ped.driveVehicle = 6;
    ped.driveSeat = 0;
    game.peds.puppetStep(game, ped);
    const Ped& puppet = *game.peds.find(key);
    const Ped& ai = *game.peds.find(500);
    if (remote) {
      EXPECT_EQ(puppet.vehicle, 0u);
      EXPECT_EQ(puppet.body.pos[0], 0);
      EXPECT_EQ(game.vehicles[0].occupants[0], 500);
      EXPECT_EQ(ai.vehicle, 6u);
      EXPECT_EQ(game.traffic.drivers.count(6), 1u);  // traffic still drives it
    } else {
      EXPECT_EQ(puppet.vehicle, 6u);
      EXPECT_EQ(puppet.seat, 0);
      EXPECT_EQ(puppet.body.hidden, 1);
      EXPECT_EQ(game.vehicles[0].occupants[0], int32_t(key));
      EXPECT_EQ(game.vehicles[0].engineOn, 1);
      EXPECT_EQ(ai.vehicle, 0u);
      EXPECT_EQ(ai.seat, -1);
      EXPECT_EQ(ai.body.seated, 0);
      EXPECT_EQ(ai.body.hidden, 0);
      EXPECT_EQ(game.traffic.drivers.count(6), 0u);  // and traffic lets the car go
      // The puppet rides at its seat point; told to walk, it gets out.
      std::copy_n(game.vehicles[0].pos, 3, ped.drivePosition);
      // Clearing driveVehicle and setting driveSeat to -1 tells the puppet to walk; the step takes
      // it out and marks slot 0 empty with -1.
      game.peds.find(key)->driveVehicle = 0;
      game.peds.find(key)->driveSeat = -1;
      game.peds.puppetStep(game, *game.peds.find(key));
      EXPECT_EQ(game.peds.find(key)->vehicle, 0u);
      EXPECT_EQ(game.vehicles[0].occupants[0], -1);
    }
  }
}

TEST(Puppets, TheDriverKillsAndRevivesTheBody) {
  Game& game = loadCity();
  Ped& ped = puppetAt(game, 0, 0);
  // The armour shows that the driver's kill goes through it.
  ped.body.armour = 100;
  ped.driveDead = 1;
  game.peds.puppetStep(game, ped);
  EXPECT_TRUE(ped.body.dead);
  EXPECT_EQ(ped.deathTicks, 0);
  EXPECT_EQ(ped.body.puppet, 1);  // local hits still never hurt it
  // Meanwhile the drive state moved on; revived, the body is there.
  ped.drivePosition[0] = 3 * kUnit;
  ped.driveDead = 0;
  // While dead, the body did not follow drivePosition; revival restores full health 127, resets
  // deathTicks from 0 to -1 and snaps the body to 3 units.
  game.peds.puppetStep(game, ped);
  EXPECT_FALSE(ped.body.dead);
  EXPECT_EQ(ped.body.health, 127);
  EXPECT_EQ(ped.deathTicks, -1);
  EXPECT_EQ(ped.body.pos[0], 3 * kUnit);
}

TEST(Puppets, OnlyPuppetsAreRemovedAndTheirSeatsEmptied) {
  Game& game = loadCity();
  game.vehicles.push_back(car(6, 0, 0));
  Ped ai;
  ai.key = 500;
  game.peds.peds.push_back(ai);
  Ped& ped = puppetAt(game, 0, 0);
  const uint32_t key = ped.key;
  // The puppet is seated in slot 1 by hand, so its removal has to clear that slot.
  game.vehicles[0].occupants[1] = int32_t(key);
  // Key 500 names a ped that is not a puppet and 12345 names no ped; both calls fail and the list
  // keeps its two peds.
  EXPECT_FALSE(game.peds.removePuppet(game, 500));
  EXPECT_FALSE(game.peds.removePuppet(game, 12345));
  EXPECT_EQ(game.peds.peds.size(), 2u);
  EXPECT_TRUE(game.peds.removePuppet(game, key));
  EXPECT_EQ(game.peds.peds.size(), 1u);
  EXPECT_EQ(game.vehicles[0].occupants[1], -1);
}

}  // namespace
