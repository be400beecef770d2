// A scripted run through the whole tick: a car is spawned with a driver,
// the player walks to it, pulls the driver out, drives off and gets out
// again; the plug-ins hear of each step in order and the task passes its
// states in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "engine/lookups.h"
#include "testkit/doubles/service_log.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"

namespace {

using testkit::Services;
using testkit::VehicleModelRecord;

constexpr int32_t U = 4096;
constexpr uint32_t kDriver = 70;

void resetGame(Game& game) {
  game.world.ready = false;
  game.paused = game.pauseOpen = false;
  game.enterExitPressed = false;
  game.vehicles.clear();
  game.peds.peds.clear();
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.arrest = Game::Arrest{};
  game.widescreen = Game::Widescreen{};
  game.scripted = false;
  game.scriptWalk[0] = game.scriptWalk[1] = 0;
  game.scriptDrive[0] = game.scriptDrive[1] = 0;
  game.scriptEnterTicks.clear();
  game.scriptGoto = Game::ScriptGoto{};
  game.carOrders.clear();
  game.carControls.clear();
  game.multiplayer.role = MultiplayerWorld::Off;
  game.minigameCam.active = false;
  game.cutsceneCamera.active = false;
  game.freeCamOn = false;
  game.hotWiring.active = false;
  game.tickCount = 0;
  game.player = Player{};
  game.collision = Collision{};
  game.nextVehicleId = 1;
  game.vehicleInfos.clear();
}

// The pedestrians' own tick finishes an occupant's exit; the walking body's
// own movement moves the player. Where those steps are not in the tick,
// the run does them between ticks.
void standInSteps(Game& game, const int32_t* playerBefore) {
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.exiting) game.peds.updateOccupant(game, ped);
  }
  if (game.player.atVehicle || game.player.seated) return;
  if (!std::equal(playerBefore, playerBefore + 3, game.player.pos)) return;
  for (int i = 0; i < 3; ++i) game.player.pos[i] += game.player.vel[i] / 30;
}

// Ticks until done() holds (at most `limit` ticks), noting each new task
// state.
bool runUntil(Game& game, std::vector<uint32_t>& states, int limit, const std::function<bool()>& done) {
  for (int i = 0; i < limit; ++i) {
    const int32_t before[3] = {game.player.pos[0], game.player.pos[1], game.player.pos[2]};
    game.tick();
    if (states.empty() || states.back() != game.task.state) states.push_back(game.task.state);
    standInSteps(game, before);
    if (done()) return true;
  }
  return false;
}

// A flat floor, its top at height 0, over (0..50, 0..50) units.
Collision floor() {
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  cell.boxes = {{25 * U, 25 * U, -U, 25 * U, 25 * U, U, 0, 0}};
  Collision world;
  world.data = testkit::world_bin({cell}, 14000);
  return world;
}

std::vector<std::string> pluginEvents() {
  std::vector<std::string> events;
  for (const std::string& call : Services().calls) {
    if (call.starts_with("Plugins_EmitEvent")) events.push_back(call);
  }
  return events;
}

class VehicleTaskRun : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_gameplayTables;
    // Gear g has the factor 1/g and top gear is the final drive; stand a
    // unit outside the doors.
    constexpr int64_t one = int64_t{1} << 32;
    g_gameplayTables.gearFactors = {-one, 0, one, one / 2, one / 3, one / 4, one / 5, one / 6};
    g_gameplayTables.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
    g_gameplayTables.doorSideOffsets = {{{-U, 0}, {U, 0}}};
    Services().clear();
    resetGame(TheGame());
  }
  void TearDown() override {
    resetGame(TheGame());
    g_gameplayTables = saved_;
  }

 private:
  GameplayTables saved_;
};

TEST_F(VehicleTaskRun, SpawnJackDriveAndGetOut) {
  Game& game = TheGame();
  ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car()}),
                                game.vehicleInfos));
  game.vehicleInfos[0].flags = 0;  // no lock: the engine starts with the player
  game.scripted = true;
  game.collision = floor();
  game.player.pos[0] = 16 * U;
  game.player.pos[1] = 10 * U;
  game.player.pos[2] = 0;

  const int32_t at[3] = {10 * U, 13 * U, 0};
  ASSERT_EQ(game.spawnCar(0, at, 0, 0), 0);
  Pedestrians::Ped driver;
  driver.key = kDriver;
  driver.vehicle = game.vehicles[0].id;
  driver.seat = 0;
  driver.body.seated = 1;
  game.peds.peds.push_back(driver);
  game.vehicles[0].occupants[0] = static_cast<int32_t>(kDriver);

  std::vector<uint32_t> states;
  game.scriptEnterTicks = {static_cast<int32_t>(game.tickCount + 1)};
  ASSERT_TRUE(runUntil(game, states, 300, [&] { return game.playerVehicle == 0; }));
  EXPECT_EQ(states, (std::vector<uint32_t>{PlayerTask::TaskWalkToDoor, PlayerTask::TaskOpenDoor,
                                           PlayerTask::TaskGetIn, PlayerTask::TaskNone}));
  EXPECT_EQ(game.task.jacked, 1);
  EXPECT_EQ(game.playerSeat, 0);
  EXPECT_EQ(game.vehicles[0].occupants[0], -2);
  EXPECT_EQ(game.peds.peds[0].vehicle, 0u);  // the driver stands outside
  EXPECT_EQ(game.vehicles[0].engineOn, 1);

  // Drive off along +y.
  const int32_t start = game.vehicles[0].pos[1];
  game.scriptDrive[0] = 1;
  states.clear();
  ASSERT_FALSE(runUntil(game, states, 30, [] { return false; }));
  EXPECT_GT(game.vehicles[0].pos[1], start + 5 * U);
  EXPECT_EQ(game.player.pos[1], game.vehicles[0].pos[1]);

  // Off the throttle and out: the task stops the car first.
  game.scriptDrive[0] = 0;
  game.scriptEnterTicks = {static_cast<int32_t>(game.tickCount + 1)};
  states.clear();
  ASSERT_TRUE(runUntil(game, states, 600, [&] {
    return game.playerVehicle == -1 && game.task.state == PlayerTask::TaskNone;
  }));
  EXPECT_EQ(states, (std::vector<uint32_t>{PlayerTask::TaskStopVehicle, PlayerTask::TaskGetOut,
                                           PlayerTask::TaskNone}));
  EXPECT_EQ(game.vehicles[0].engineOn, 0);
  EXPECT_EQ(game.vehicles[0].occupants[0], -1);
  EXPECT_TRUE(game.removeCar(0));

  EXPECT_EQ(pluginEvents(),
            (std::vector<std::string>{"Plugins_EmitEvent(1,1,0,0)", "Plugins_EmitEvent(4,1,0,0)",
                                      "Plugins_EmitEvent(5,1,0,0)", "Plugins_EmitEvent(2,1,0,0)"}));
}

TEST_F(VehicleTaskRun, DyingInsideTellsThePluginsHeLeft) {
  Game& game = TheGame();
  ASSERT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car()}),
                                game.vehicleInfos));
  const int32_t at[3] = {0, 0, 0};
  ASSERT_EQ(game.spawnCar(0, at, 0, 0), 0);
  game.playerVehicle = 0;
  game.vehicles[0].occupants[0] = -2;
  Services().calls.clear();
  game.killInVehicle(game.vehicles[0]);
  EXPECT_EQ(Services().calls, (std::vector<std::string>{"Plugins_EmitEvent(5,1,0,0)", "Radio::update"}));
}

}  // namespace
