// Cops on foot against the wanted player: when they engage, fight or
// arrest, the arresting officer's hold and countdown, the forced exit from a
// slow car and the start of the arrest.
#include <gtest/gtest.h>

#include <cmath>

#include "ped_city.h"

namespace {

using namespace pedcity;
using Ped = Pedestrians::Ped;

constexpr int32_t kUnit = 4096;
constexpr uint32_t kCop = 5;

Ped cop(uint32_t key, double x, double y) {
  Ped ped;
  ped.key = key;
  ped.type = Pedestrians::kPoliceType;
  ped.body.pos[0] = int32_t(x * kUnit);
  ped.body.pos[1] = int32_t(y * kUnit);
  return ped;
}

// The player at the origin at a wanted level, with one police station; one
// cop at (x, y) units.
Game& wantedAt(int level, double x, double y, bool stations = true) {
  Game& game = loadCity();
  for (int32_t& c : game.player.pos) c = 0;
  game.player.health = 127;
  game.playerVehicle = -1;
  game.task = PlayerTask{};
  game.arrest = {};
  game.deathState.watcherBusted = 0;
  game.wanted.level = level;
  game.wanted.crimeState = 1;
  game.restarts.police.clear();
  if (stations) game.restarts.police.push_back({.x = 100 * kUnit, .y = 0, .z = 0, .heading = 0});
  game.peds.peds = {cop(kCop, x, y)};
  return game;
}

Ped& officer(Game& game) { return *game.peds.find(kCop); }

// One police tick: the step, then the move by the body's velocity.
bool copTick(Game& game, Ped& ped) {
  const bool handled = game.peds.policeStep(game, ped);
  for (int i = 0; i < 2; ++i) ped.body.pos[i] += int32_t((int64_t{ped.body.vel[i]} * 17) >> 9);
  ++game.tickCount;
  return handled;
}

double unitsToPlayer(const Game& game, const Ped& ped) {
  return std::hypot(double(ped.body.pos[0] - game.player.pos[0]), double(ped.body.pos[1] - game.player.pos[1])) /
         kUnit;
}

TEST(PoliceOnFoot, AtOneStarOnlyNearOfficersEngageAndStayEngaged) {
  Game& game = wantedAt(1, 0, 25);
  EXPECT_FALSE(copTick(game, officer(game)));
  EXPECT_EQ(officer(game).policeActive, 0);

  Game& near = wantedAt(1, 0, 15);
  near.peds.find(kCop)->fleeing = 1;
  EXPECT_TRUE(copTick(near, officer(near)));
  EXPECT_EQ(officer(near).policeActive, 1);
  EXPECT_EQ(officer(near).fleeing, 0);
  // The player runs off 30 units: the officer stays on it.
  near.player.pos[1] = -30 * kUnit;
  EXPECT_TRUE(copTick(near, officer(near)));
  EXPECT_EQ(officer(near).policeActive, 1);

  // The level drops to 0: the officer stands down.
  near.wanted.level = 0;
  EXPECT_FALSE(copTick(near, officer(near)));
  EXPECT_EQ(officer(near).policeActive, 0);
}

TEST(PoliceOnFoot, FightOrArrestByLevelHealthMovementAndStations) {
  struct Case {
    const char* name;
    int level;
    int health;
    bool moving;
    bool stations;
    int weapon;  // -1: arrest
  };
  const Case cases[] = {
      {"a healthy player at one star is fought unarmed", 1, 127, false, true, 0},
      {"a hurt player at one star is arrested", 1, 20, true, true, -1},
      {"a healthy player at two stars is shot", 2, 127, false, true, 5},
      {"a hurt player standing still at two stars is arrested", 2, 20, false, true, -1},
      {"a hurt player running at two stars is shot", 2, 20, true, true, 5},
      {"three stars are always shot", 3, 10, false, true, 5},
      {"without police stations one star is fought unarmed", 1, 10, false, false, 0},
      {"without police stations two stars are shot", 2, 10, false, false, 5},
  };
  for (const Case& c : cases) {
    Game& game = wantedAt(c.level, 0, 10, c.stations);
    game.player.health = c.health;
    if (c.moving) game.player.vel[0] = 4 * kUnit;
    game.peds.find(kCop)->copWeapon = Weapon(9);
    ASSERT_TRUE(copTick(game, officer(game))) << c.name;
    if (c.weapon < 0) {
      EXPECT_EQ(game.arrest.officer, kCop) << c.name;
      EXPECT_EQ(officer(game).copWeapon.type, 9) << c.name;
      EXPECT_EQ(officer(game).body.aiming, 0) << c.name;
    } else {
      EXPECT_EQ(game.arrest.officer, 0u) << c.name;
      EXPECT_EQ(officer(game).copWeapon.type, c.weapon) << c.name;
      EXPECT_EQ(officer(game).policeState, 0) << c.name;
      // Without a weapon table the range is 0: it walks up and does not
      // aim; the aim still points at the player.
      EXPECT_EQ(officer(game).body.aiming, 0) << c.name;
      EXPECT_EQ(officer(game).body.aim[1], -4096) << c.name;
    }
  }
}

TEST(PoliceOnFoot, AnOfficerWalksUpHoldsTwentyTicksAndArrests) {
  Game& game = wantedAt(1, 0, 8);
  game.player.health = 15;
  int ticks = 0;
  while (officer(game).policeState != 5 && ticks < 300) {
    copTick(game, officer(game));
    ++ticks;
  }
  ASSERT_EQ(officer(game).policeState, 5) << "never reached the player";
  EXPECT_EQ(game.arrest.held, 1);
  // Contact came within 2.5 units or by touching; the reach keeps at
  // least the distance of that moment.
  const double reach = std::sqrt(double(officer(game).arrestReach)) / kUnit;
  EXPECT_GE(reach, 2.5);
  EXPECT_LE(unitsToPlayer(game, officer(game)), reach);
  EXPECT_EQ(officer(game).arrestCountdown, 19);

  for (int t = 0; t < 18; ++t) copTick(game, officer(game));
  EXPECT_EQ(officer(game).arrestCountdown, 1);
  EXPECT_EQ(game.arrest.busted, 0);
  copTick(game, officer(game));
  EXPECT_EQ(game.arrest.busted, 1);
  EXPECT_EQ(game.deathState.watcherBusted, 1);
  EXPECT_EQ(game.arrest.officer, kCop);
  EXPECT_EQ(officer(game).policeState, 2);
  EXPECT_EQ(game.player.vel[0], 0);
  EXPECT_EQ(game.deathState.view.ticks, 0);

  // While the arrest runs the officer steps beside the player and plays its
  // arrest pose once, whatever the level.
  game.wanted.level = 0;
  for (int t = 0; t < 200 && !officer(game).arrestPosePlayed; ++t) EXPECT_TRUE(copTick(game, officer(game)));
  EXPECT_EQ(officer(game).arrestPosePlayed, 1);
  EXPECT_NEAR(double(officer(game).body.pos[0]) / kUnit, -1.0, 0.3);
}

TEST(PoliceOnFoot, WalkingOutOfReachResetsTheCountdown) {
  Game& game = wantedAt(1, 0, 2);
  game.player.health = 15;
  for (int t = 0; t < 5; ++t) copTick(game, officer(game));
  ASSERT_EQ(officer(game).policeState, 5);
  ASSERT_EQ(officer(game).arrestCountdown, 15);
  game.player.pos[1] = -6 * kUnit;
  copTick(game, officer(game));
  EXPECT_EQ(officer(game).policeState, 3);
  EXPECT_EQ(officer(game).arrestCountdown, 20);
  EXPECT_EQ(game.arrest.held, 0);
}

TEST(PoliceOnFoot, TheNearerOfficerTakesTheArrestOver) {
  Game& game = wantedAt(1, 0, 10);
  game.player.health = 15;
  game.peds.peds.push_back(cop(kCop + 1, 0, -4));
  copTick(game, officer(game));
  EXPECT_EQ(game.arrest.officer, kCop);
  Ped& nearer = *game.peds.find(kCop + 1);
  copTick(game, nearer);
  EXPECT_EQ(game.arrest.officer, kCop + 1);
  EXPECT_EQ(officer(game).policeState, 0);
  // The farther one now only faces the player.
  const int32_t before[2] = {officer(game).body.pos[0], officer(game).body.pos[1]};
  game.peds.policeStep(game, officer(game));
  EXPECT_EQ(officer(game).body.pos[0], before[0]);
  EXPECT_EQ(officer(game).body.pos[1], before[1]);
  EXPECT_EQ(game.arrest.officer, kCop + 1);
}

TEST(PoliceOnFoot, ADriverAtOneStarIsPulledOutOfASlowCar) {
  Game& game = wantedAt(1, 0, 12);
  Vehicle v;
  v.id = 3;
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy_n(identity, 9, v.orient);
  v.occupants[0] = -2;
  game.vehicles = {v};
  game.playerVehicle = 0;
  int32_t local[3] = {}, door[3];
  v.doorSpawnPoint(0, local);
  v.localToWorld(local, door);

  int ticks = 0;
  while (game.arrest.surrendering == 0 && ticks < 300) {
    copTick(game, officer(game));
    ++ticks;
  }
  EXPECT_EQ(officer(game).policeState, 4);
  ASSERT_EQ(game.arrest.surrendering, 1) << "never reached the door";
  EXPECT_LE(std::hypot(double(officer(game).body.pos[0] - door[0]), double(officer(game).body.pos[1] - door[1])),
            2.0 * kUnit);
  EXPECT_NE(game.task.state, PlayerTask::TaskNone);  // the exit has started

  // A car faster than 15 units/s is not left.
  Game& fast = wantedAt(1, door[0] / double(kUnit), door[1] / double(kUnit));
  v.vel[1] = 16 * kUnit;
  fast.vehicles = {v};
  fast.playerVehicle = 0;
  copTick(fast, officer(fast));
  EXPECT_EQ(fast.arrest.surrendering, 0);
  EXPECT_EQ(fast.task.state, PlayerTask::TaskNone);
}

TEST(PoliceOnFoot, TheArrestCannotStartWithoutAStationOrAnOfficerOnFoot) {
  struct Case {
    const char* name;
    void (*change)(Game&);
  };
  const Case cases[] = {
      {"no police station", [](Game& g) { g.restarts.police.clear(); }},
      {"no key", [](Game& g) { g.peds.peds[0].key = 0; }},
      {"the officer is dead", [](Game& g) { g.peds.peds[0].body.dead = 1; }},
      {"the officer sits in a car", [](Game& g) { g.peds.peds[0].vehicle = 4; }},
      {"the player is dead", [](Game& g) { g.player.dead = 1; }},
      {"an arrest runs", [](Game& g) { g.arrest.busted = 1; }},
  };
  for (const Case& c : cases) {
    Game& game = wantedAt(1, 0, 2);
    c.change(game);
    const uint8_t busted = game.arrest.busted;
    EXPECT_FALSE(game.beginArrest(kCop)) << c.name;
    EXPECT_EQ(game.arrest.busted, busted) << c.name;
  }
  Game& game = wantedAt(1, 0, 2);
  EXPECT_TRUE(game.beginArrest(kCop));
}

}  // namespace
