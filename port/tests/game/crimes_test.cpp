// Crimes: attacks on peds, hits on police cars and car-jacking as the crime
// codes the wanted level counts.
#include <gtest/gtest.h>

#include "game/game.h"

namespace {

// These ids tie the police-car test together: vehicles[0] gets id kCopCar, its seat 0 holds
// kDriverKey, and the driver ped names kCopCar as its vehicle.
constexpr uint32_t kCopCar = 7;
constexpr uint32_t kPlayerCar = 9;
constexpr uint32_t kDriverKey = 55;

// Every code is worth 100 + code points of kind 0, so from a rating of 0 a
// crime leaves exactly 100 + its code; hit kind k names code k + 1.
Game& crimeGame() {
  Game& game = TheGame();
  game.vehicles.clear();
  game.peds.peds.clear();
  game.playerVehicle = -1;
  game.tickCount = 1000;
  WantedTables& t = game.wanted.tables;
  // Tables are rebuilt from scratch so that every test sees the same points, codes and thresholds
  // whatever ran before it on the shared game.
  t = WantedTables{};
  t.levelThresholds = {0, 5000, 5100, 5200, 5300, 5400, 5500, 5600};
  // Code 3 is worth 103 points, so takeCrime reads 103 back as code 3.
  for (size_t code = 0; code < t.crimePoints.size(); ++code) t.crimePoints[code] = uint16_t(100 + code);
  // Hit kind 2 names code 3, which is the ramming step's expected code.
  for (size_t kind = 0; kind < t.crimeCodes.size(); ++kind) t.crimeCodes[kind] = uint32_t(kind + 1);
  game.wanted.loaded = true;
  // reset runs only after the tables are in place and marked loaded.
  game.wanted.reset();
  return game;
}

// The code of the crime registered since the last call, or -1 for none.
int takeCrime(Game& game) {
  // A rating of 103 gives code 3. This holds only if one crime was registered since the last call,
  // because two crimes would add their points together. Zeroing the rating keeps each case apart
  // from the one before.
  const int code = game.wanted.rating == 0 ? -1 : int(game.wanted.rating) - 100;
  game.wanted.rating = 0;
  return code;
}

TEST(Crimes, AttacksOnPedsByKindAndVictim) {
  // Each victim is only a mix of ped fields set in the loop below: cop-like victims get type 10
  // and the others type 1.
  enum Victim { Citizen, Cop, DeadCitizen, CopAtZeroHealth, DyingCitizen, RollingCop, Puppet };
  const struct {
    Victim victim;
    int attackKind;
    int code;
  } cases[] = {
      {Citizen, 1, 3},   {Cop, 2, 4},          {Citizen, 3, 18}, {Cop, 3, 19},    {Citizen, 5, -1},
      {Cop, 13, -1},     {Citizen, 8, 23},     {Cop, 8, 24},     {RollingCop, 8, -1},
      {Cop, 9, 24},      {Citizen, 9, 1},      {Citizen, 11, 7}, {Cop, 11, 8},    {Citizen, 12, 9},
      {Cop, 12, 10},     {Citizen, 0, 1},      {Cop, 4, 2},      {Citizen, 20, 1},
      {DeadCitizen, 1, 5}, {CopAtZeroHealth, 3, 6}, {DyingCitizen, 8, 5},  // a body already down
      {Puppet, 1, -1},
  };
  Game& game = crimeGame();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "victim " << c.victim << " kind " << c.attackKind);
    // A fresh ped for each case, so no field from an earlier victim carries over.
    Pedestrians::Ped ped;
    ped.type = (c.victim == Cop || c.victim == CopAtZeroHealth || c.victim == RollingCop) ? 10 : 1;
    ped.body.dead = c.victim == DeadCitizen;
    if (c.victim == CopAtZeroHealth) ped.body.health = 0;
    if (c.victim == DyingCitizen) ped.deathTicks = 0;
    if (c.victim == RollingCop) ped.rollTicks = 3;
    ped.puppet = c.victim == Puppet;
    game.pedCrime(ped, c.attackKind);
    EXPECT_EQ(takeCrime(game), c.code);
  }
}

TEST(Crimes, HitsOnAPoliceCarCountOncePerAttacker) {
  Game& game = crimeGame();
  Vehicle copCar;
  copCar.id = kCopCar;
  copCar.occupants[0] = int32_t(kDriverKey);
  game.vehicles.push_back(copCar);
  Vehicle mine;
  mine.id = kPlayerCar;
  // The player's car is marked by -2 in its driver seat and by playerVehicle naming its index, 1.
  mine.occupants[0] = -2;
  game.vehicles.push_back(mine);
  game.playerVehicle = 1;
  Pedestrians::Ped driver;
  driver.key = kDriverKey;
  driver.type = 10;
  driver.vehicle = kCopCar;
  driver.seat = 0;
  game.peds.peds.push_back(driver);

  const struct {
    const char* what;
    int hitKind, force;
    uint32_t attacker;
    int code;
    int32_t lastAttacker;
  } steps[] = {
      {"rammed by the player's car", 2, 5, kPlayerCar, 3, int32_t(kPlayerCar)},
      {"the same attacker again", 2, 5, kPlayerCar, -1, int32_t(kPlayerCar)},
      {"shot by the player on foot", 1, 1, 0, 2, -1},
      {"again without attacker", 1, 1, 0, -1, -1},
      {"hit kind 4 is no crime", 4, 5, kPlayerCar, -1, int32_t(kPlayerCar)},
      {"another car is not the player", 2, 5, 12, -1, 12},
      {"a light touch of the player's car", 2, 1, kPlayerCar, -1, int32_t(kPlayerCar)},
      {"a hit kind above 12", 14, 0, 0, 16, -1},
  };
  // The steps share one car and run in order, so each "again" row depends on the lastAttacker left
  // by the row before it.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    game.copCarCrime(game.vehicles[0], s.hitKind, s.force, s.attacker);
    EXPECT_EQ(takeCrime(game), s.code);
    EXPECT_EQ(game.vehicles[0].lastAttacker, s.lastAttacker);
  }

  // A car driven by a citizen records its attacker but is no crime.
  game.peds.peds[0].type = 1;
  game.copCarCrime(game.vehicles[0], 2, 5, kPlayerCar);
  EXPECT_EQ(takeCrime(game), -1);
  EXPECT_EQ(game.vehicles[0].lastAttacker, int32_t(kPlayerCar));
}

TEST(Crimes, CarJackingSeenUnseenAndOfPoliceCars) {
  const struct {
    int model;
    uint32_t copSeenTick;
    int code;
  } cases[] = {
      {1, 1000, 14}, {1, 996, 14}, {1, 995, 13}, {1, 0, 13},
      {3, 1000, 15}, {37, 0, 15}, {18, 990, 15},
  };
  Game& game = crimeGame();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " seen at " << c.copSeenTick);
    Vehicle v;
    v.model = c.model;
    // Against tickCount 1000, a cop seen at 996 still gives code 14, while 995 or never gives 13.
    // Models 3, 37 and 18 give 15 whatever the tick.
    game.wanted.copSeenTick = c.copSeenTick;
    game.jackCrime(v);
    EXPECT_EQ(takeCrime(game), c.code);
  }
}

}  // namespace
