// The population around the focus: budgets from the zone's densities, the
// creation periods, the counts around the population centre, and the
// vehicles taken away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game.h"

namespace {

constexpr int32_t U = 4096;
constexpr int32_t kHome[3] = {25 * U, 25 * U, 0};  // sector (70, 50)

// The camera high above the player looking straight up: it sees nothing on
// the ground.
void lookAway(Game& game) {
  const int32_t sky[3] = {kHome[0], kHome[1], 100 * U};
  game.cameraView.set(sky, 0, 0x4000, 640, 480, 5461);
}

// The game on foot at kHome with the 5 × 5 sectors around it loaded, no
// vehicle, no ped, the default zone profile and the schedules of a new game.
Game& freshGame() {
  Game& game = TheGame();
  game.vehicles.clear();
  game.playerVehicle = -1;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.peds = Pedestrians{};
  game.traffic.zones.clear();
  game.traffic.densityMultiplier = 1.0f;
  game.multiplayer.role = MultiplayerWorld::Off;
  game.focusOverride = false;
  game.player = Player{};
  std::copy(kHome, kHome + 3, game.player.pos);
  game.sectors.reset();
  for (int x = 68; x <= 72; ++x)
    for (int y = 48; y <= 52; ++y) game.sectors.load(x * 100 + y);
  lookAway(game);
  game.world.cycle.time = 12 * 4096;
  game.scheduler.reset();
  game.scheduler.create(game.pedSchedule, 64);
  game.scheduler.create(game.carSchedule, 32);
  game.localArea.reset(game.scheduler);
  game.tickCount = 0;
  game.populationTick = 0;
  return game;
}

// One information zone over the whole city with these day and night
// densities (ped, car).
void zoneDensities(Game& game, int32_t dayPed, int32_t dayCar, int32_t nightPed, int32_t nightCar) {
  ZoneManager& zones = game.traffic.zones;
  zones.infoZones.zones = {ZoneManager::Zone{"CITY", -2000, -2000, 2000, 2000, 0}};
  zones.infoZones.forget();
  ZoneManager::PopulationInfo day, night;
  day.pedDensity = dayPed;
  day.carDensity = dayCar;
  night.pedDensity = nightPed;
  night.carDensity = nightCar;
  zones.population[0] = {day};
  zones.population[1] = {night};
}

Vehicle& addVehicle(Game& game, uint32_t id, double x, double y) {
  Vehicle& v = game.vehicles.emplace_back();
  v.id = id;
  v.pos[0] = int32_t(x * U);
  v.pos[1] = int32_t(y * U);
  return v;
}

Pedestrians::Ped& addPed(Game& game, int type, uint32_t vehicleId, int seat, double x = 25, double y = 25) {
  Pedestrians::Ped& ped = game.peds.peds.emplace_back();
  ped.key = uint32_t(game.peds.peds.size());
  ped.type = type;
  ped.vehicle = vehicleId;
  ped.seat = seat;
  ped.body.pos[0] = int32_t(x * U);
  ped.body.pos[1] = int32_t(y * U);
  return ped;
}

std::vector<uint32_t> ids(const Game& game) {
  std::vector<uint32_t> out;
  for (const Vehicle& v : game.vehicles) out.push_back(v.id);
  return out;
}

TEST(PopulationBudgets, FromTheZoneDensitiesAndMultipliers) {
  struct Case {
    int32_t pedDensity, carDensity;
    float pedFactor, carFactor;
    int32_t pedCap, carCap;
  };
  const Case cases[] = {
      {25, 25, 1.0f, 1.0f, 6, 5},       // 50,000 / 7,500; 40,000 / 7,500
      {59, 65, 1.0f, 1.0f, 15, 13},     // 118,000 / 7,500; 104,000 / 7,500 = 13
      {60, 66, 1.0f, 1.0f, 16, 14},     // 120,000 is past 119,999; 14 is past 13
      {100, 100, 4.5f, 4.5f, 64, 56},   // 72 and 63, capped
      {100, 100, 0.49f, 0.99f, 7, 13},  // 7.84 and 13.86 truncated
      {100, 100, 0.0f, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    Game& game = freshGame();
    zoneDensities(game, c.pedDensity, c.carDensity, 0, 0);
    game.peds.density = c.pedFactor;
    game.traffic.densityMultiplier = c.carFactor;
    game.updatePopulationAtFocus();
    EXPECT_EQ(game.peds.cap, c.pedCap) << c.pedDensity << " x " << c.pedFactor;
    EXPECT_EQ(game.traffic.carCap, c.carCap) << c.carDensity << " x " << c.carFactor;
  }
}

TEST(PopulationBudgets, NightRunsFromEightInTheEveningToSevenInTheMorning) {
  struct Case {
    int32_t clock;
    bool night;
  };
  const Case cases[] = {{0, true}, {28671, true}, {28672, false}, {81919, false}, {81920, true}, {98303, true}};
  for (const Case& c : cases) {
    Game& game = freshGame();
    zoneDensities(game, 25, 25, 60, 66);
    game.world.cycle.time = c.clock;
    game.updatePopulationAtFocus();
    EXPECT_EQ(game.peds.cap, c.night ? 16 : 6) << c.clock;
    EXPECT_EQ(game.traffic.carCap, c.night ? 14 : 5) << c.clock;
  }
}

// Faster focus and larger budgets give shorter creation periods: standing
// with the full budgets a ped slot comes every 64 ticks and a car slot every
// 32; at 40 units/s every 8 and every 4.
TEST(PopulationBudgets, PeriodsFollowSpeedAndBudget) {
  struct Case {
    const char* what;
    int32_t speed;  // units per second along x
    bool driving;
    float factor;
    int pedPeriod, carPeriod;
  };
  const Case cases[] = {
      {"standing", 0, false, 1.0f, 64, 32},
      {"walking at 40 units/s", 40, false, 1.0f, 8, 4},
      {"driving at 40 units/s", 40, true, 1.0f, 8, 4},
      {"no budget: periods left as they were", 40, false, 0.0f, 64, 32},
  };
  for (const Case& c : cases) {
    Game& game = freshGame();
    zoneDensities(game, 60, 66, 60, 66);
    game.peds.density = game.traffic.densityMultiplier = c.factor;
    if (c.driving) {
      addVehicle(game, 1, 25, 25).vel[0] = c.speed * U;
      game.playerVehicle = 0;
    } else {
      game.player.vel[0] = c.speed * U;
    }
    game.updatePopulationAtFocus();
    EXPECT_EQ(game.pedSchedule.period, c.pedPeriod) << c.what;
    EXPECT_EQ(game.carSchedule.period, c.carPeriod) << c.what;
  }
}

TEST(PopulationCounts, AroundTheWalkingBodyInLoadedSectors) {
  Game& game = freshGame();
  addVehicle(game, 1, 60, 25);   // sector (71, 50)
  addVehicle(game, 2, 130, 25);  // sector (72, 50): the box is whole sectors
  addVehicle(game, 3, 155, 25);  // sector (73, 50): outside
  addVehicle(game, 4, 25, -30);  // sector (70, 49)
  addVehicle(game, 5, 25, 60);   // sector (70, 51), unloaded below
  addVehicle(game, 9, 900, 900);  // the player's car, far away
  game.sectors.loaded[70 * 100 + 51] = 0;
  game.playerVehicle = 5;

  int32_t focus[3];
  game.focus(focus);
  EXPECT_EQ(focus[0], 900 * U) << "the focus is the player's car";
  EXPECT_EQ(game.carPopulation(), 3) << "the counts centre on the walking body";

  addPed(game, 10, 1, 0);      // police driver of car 1
  addPed(game, 3, 1, 0);       // a second ped in seat 0: not the driver
  addPed(game, 5, 2, 1);       // a passenger: car 2 has no driver
  addPed(game, 25, 4, 0);      // type beyond the table
  addPed(game, 1, 0, -1, 40, 40);
  addPed(game, 1, 0, -1, 300, 25);  // outside the box
  int byType[20];
  std::fill(std::begin(byType), std::end(byType), -1);
  EXPECT_EQ(game.carPopulationByType(byType), 3);
  for (int type = 0; type < 20; ++type) EXPECT_EQ(byType[type], type == 10 || type == 1 ? 1 : 0) << type;
  // The body plus the five peds within the box (seated ones stand at their
  // spawn point here).
  EXPECT_EQ(game.pedPopulation(), 6);
}

TEST(PopulationRoom, ForceFreeVehicleTakesTheLeastSeenAmbientCar) {
  Game& game = freshGame();
  const auto ambient = [&](uint32_t id, uint8_t visibility) -> Vehicle& {
    Vehicle& v = addVehicle(game, id, 25, 25);
    v.ambient = 1;
    v.visibility = visibility;
    return v;
  };
  ambient(10, 10);
  ambient(11, 3);
  addPed(game, Pedestrians::kPoliceType, 11, 0);
  addVehicle(game, 12, 25, 25).visibility = 0;  // not ambient
  ambient(13, 0).playerUsed = 1;
  ambient(14, 3);
  addPed(game, 2, 14, 1);
  ambient(15, 3);
  ambient(16, 1);
  addPed(game, 2, 16, 1).exiting = 1;
  ambient(17, 0);  // the player's
  ambient(18, 0);  // the last task's
  game.playerVehicle = 7;
  game.task.vehicle = 8;

  ASSERT_TRUE(game.forceFreeVehicle());
  EXPECT_EQ(ids(game), (std::vector<uint32_t>{10, 11, 12, 13, 15, 16, 17, 18})) << "the first of the two at 3";
  EXPECT_EQ(game.peds.find(2), nullptr) << "its passenger goes with it";
  EXPECT_EQ(game.vehicles[size_t(game.playerVehicle)].id, 17u);
  EXPECT_EQ(game.vehicles[size_t(game.task.vehicle)].id, 18u);
  ASSERT_TRUE(game.forceFreeVehicle());
  ASSERT_TRUE(game.forceFreeVehicle());
  EXPECT_EQ(ids(game), (std::vector<uint32_t>{11, 12, 13, 16, 17, 18}));
  EXPECT_FALSE(game.forceFreeVehicle());
}

// 74 units is 303,104 in 20.12; its square is one above the limit.
TEST(PopulationRoom, RemoveFarCarsKeepsTheNearTheSeenAndThePlayers) {
  Game& game = freshGame();
  const double x74 = 25 + 303104.0 / U, x74less = 25 + 303103.0 / U;
  addVehicle(game, 1, x74less, 25);
  addVehicle(game, 2, x74, 25);
  addPed(game, 4, 2, 0);
  addVehicle(game, 3, -600, 25).playerUsed = 1;
  addVehicle(game, 4, 600, 25);  // the last task's
  addVehicle(game, 5, -175, 25);  // seen
  addVehicle(game, 6, 25, -400);
  game.task.vehicle = 3;
  const int32_t above[3] = {-175 * U, 25 * U, 50 * U};
  game.cameraView.set(above, 0, 0xC000, 640, 480, 0x0800);

  game.removeFarCars();
  EXPECT_EQ(ids(game), (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_TRUE(game.peds.peds.empty()) << "the far car's driver is discarded";
  EXPECT_EQ(game.vehicles[size_t(game.task.vehicle)].id, 4u);

  // On a multiplayer client nothing is removed.
  lookAway(game);
  game.multiplayer.role = MultiplayerWorld::Client;
  game.removeFarCars();
  EXPECT_EQ(ids(game).size(), 4u);
  game.multiplayer.role = MultiplayerWorld::Off;
}

// Vehicles seen by the camera this tick stay at 255; the others count down.
TEST(PopulationRoom, VisibilityFallsOutOfView) {
  Game& game = freshGame();
  addVehicle(game, 1, -175, 25).visibility = 255;
  addVehicle(game, 2, 25, 25).visibility = 3;
  addVehicle(game, 3, 25, 25).visibility = 0;
  const int32_t above[3] = {-175 * U, 25 * U, 50 * U};
  game.cameraView.set(above, 0, 0xC000, 640, 480, 0x0800);
  game.updateWanted();
  EXPECT_EQ(game.vehicles[0].visibility, 255);
  EXPECT_EQ(game.vehicles[1].visibility, 2);
  EXPECT_EQ(game.vehicles[2].visibility, 0);
}

}  // namespace
