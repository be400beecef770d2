// The population step paces creation with the game's schedules: at most one
// new traffic car or ped a tick, the traffic generator called on the car
// schedule's turns and a ped type rolled on the ped schedule's other turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "testkit/doubles/service_log.h"
#include "testkit/population_writer.h"

namespace {

using testkit::Services;

// A new game standing in an empty city with the sample ped types, the
// schedules booked as the game's start books them and the default zone
// profile (ped and car density 25: budgets 6 and 5).
Game& standingGame() {
  Game& game = TheGame();
  game.vehicles.clear();
  game.playerVehicle = -1;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.peds = Pedestrians{};
  game.peds.parseInfo(testkit::pedinfo_bin(testkit::CityPopulation::sample().peds));
  game.traffic.zones.clear();
  game.traffic.densityMultiplier = 1.0f;
  game.multiplayer.role = MultiplayerWorld::Off;
  game.focusOverride = false;
  game.player = Player{};
  game.sectors.reset();
  game.localArea = LocalArea{};
  game.world.cycle.time = 12 * 4096;
  game.scheduler.reset();
  game.scheduler.create(game.pedSchedule, 64);
  game.scheduler.create(game.carSchedule, 32);
  game.localArea.reset(game.scheduler);
  return game;
}

// Draws of the 32-bit critical stream since it was seeded with `seed`.
int draws32Since(unsigned seed) {
  const unsigned next = Rand32Critical(0);
  RandInit(seed);
  for (int i = 0; i < 16; ++i)
    if (Rand32Critical(0) == next) return i;
  return -1;
}

TEST(PopulationOrder, OneCreationPerTickOnTheScheduledTurns) {
  Game& game = standingGame();
  ASSERT_FALSE(game.peds.records.empty());
  std::vector<uint32_t> carTurns, pedRolls;
  for (uint32_t tick = 0; tick < 128; ++tick) {
    Services().clear();
    RandInit(5);
    game.tickCount = tick;
    game.updatePopulation();
    const auto calls = std::count(Services().calls.begin(), Services().calls.end(), "Traffic::generateRandom");
    const int draws = draws32Since(5);
    EXPECT_LE(calls + draws, 1) << tick;
    if (calls) carTurns.push_back(tick);
    if (draws) pedRolls.push_back(tick);
  }
  EXPECT_EQ(game.peds.cap, 6);
  EXPECT_EQ(game.traffic.carCap, 5);
  // Standing, the car budget of 5 asks for a period of 64: the car schedule
  // moves to the middle of the longest free run of the scheduler's bins
  // (phase 16, with the local area's turns at 8, 24, 40, 56), so its turns
  // fall on ticks 47 and 111; the ped schedule keeps phase 0 and period 64.
  EXPECT_EQ(game.carSchedule.period, 64);
  EXPECT_EQ(carTurns, (std::vector<uint32_t>{47, 111}));
  EXPECT_EQ(pedRolls, (std::vector<uint32_t>{63, 127}));
}

// The car slot ends the step even when no car may be created: more than
// 1,023 vehicles stop the traffic generator, and the ped slot is not tried.
TEST(PopulationOrder, TooManyVehiclesStopTheTrafficGenerator) {
  Game& game = standingGame();
  game.vehicles.resize(1024);
  for (uint32_t tick = 0; tick < 128; ++tick) {
    Services().clear();
    game.tickCount = tick;
    game.updatePopulation();
    EXPECT_TRUE(std::find(Services().calls.begin(), Services().calls.end(), "Traffic::generateRandom") ==
                Services().calls.end())
        << tick;
  }
  game.vehicles.clear();
}

// On a multiplayer client the population does nothing.
TEST(PopulationOrder, NothingOnAClient) {
  Game& game = standingGame();
  game.multiplayer.role = MultiplayerWorld::Client;
  Services().clear();
  game.tickCount = 47;
  RandInit(5);
  game.updatePopulation();
  EXPECT_TRUE(Services().calls.empty());
  EXPECT_EQ(draws32Since(5), 0);
  game.multiplayer.role = MultiplayerWorld::Off;
}

}  // namespace

namespace {

// A host with one remote player serves the two centres in turn; with more
// than one centre the schedules give way to a car slot on odd rounds and a
// ped slot otherwise. The remote player's step works around his centre and
// leaves the local links as they were.
TEST(PopulationOrder, HostServesEachCentreInTurn) {
  Game& game = standingGame();
  game.multiplayer.role = MultiplayerWorld::Host;
  game.populationTurn = 0;
  game.localArea.spawnCursor = 7;
  std::vector<std::string> slots;
  for (int step = 0; step < 6; ++step) {
    Services().clear();
    Services().interestCenters = {{0, 0, 0}, {400 * 4096, 0, 0}};
    RandInit(5);
    game.updatePopulation();
    const bool car = std::count(Services().calls.begin(), Services().calls.end(), "Traffic::generateRandom") == 1;
    const bool ped = draws32Since(5) == 1;
    slots.push_back(car ? (ped ? "both" : "car") : (ped ? "ped" : "none"));
    EXPECT_FALSE(game.focusOverride);
    EXPECT_EQ(game.localArea.spawnCursor, 7);
  }
  // Rounds 0, 1, 1, 2, 2, 3.
  EXPECT_EQ(slots, (std::vector<std::string>{"ped", "car", "car", "ped", "ped", "car"}));
  EXPECT_EQ(game.populationTurn, 6u);
  EXPECT_EQ(game.populationTick, 3u);
  Services().clear();
  game.multiplayer.role = MultiplayerWorld::Off;
}

}  // namespace
