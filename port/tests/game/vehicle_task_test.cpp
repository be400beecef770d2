// The player's enter and exit task on the game object: choosing the
// vehicle and the door, the walk around a vehicle, cancelling, the exit
// speeds, the engine on the way out and dying inside.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "engine/lookups.h"
#include "testkit/ped_sprites_writer.h"
#include "testkit/vehicle_model_writer.h"

namespace {

using testkit::VehicleModelRecord;

constexpr int32_t U = 4096;
constexpr uint32_t kRemotePlayer = 50;

// The sample car (four seats, doors at x = ±0.9 units, y = 0.4) heading
// along +y.
Vehicle carAt(int32_t x, int32_t y, uint32_t id) {
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car()}), infos));
  Vehicle v;
  const int32_t pos[3] = {x, y, 0};
  v.init(infos.at(0), 0, pos, 0, 0);
  v.id = id;
  v.engineOn = 1;
  return v;
}

// An AI driver (key 70) in the driver's seat of the first car, whose id is 1.
void seatAiDriver() {
  Game& game = TheGame();
  Pedestrians::Ped driver;
  driver.key = 70;
  driver.vehicle = 1;
  driver.seat = 0;
  driver.body.seated = driver.body.hidden = 1;
  game.peds.peds.push_back(driver);
  game.vehicles[0].occupants[0] = 70;
}

class VehicleTask : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_gameplayTables;
    g_gameplayTables.doorSideOffsets = {{{-U, 0}, {U, 0}}};  // stand a unit outside the door
    reset();
  }
  void TearDown() override {
    reset();
    g_gameplayTables = saved_;
  }

  static void reset() {
    Game& game = TheGame();
    game.vehicles.clear();
    game.peds.peds.clear();
    game.player = Player{};
    game.playerVehicle = -1;
    game.playerSeat = 0;
    game.task = PlayerTask{};
    game.task.vehicle = -1;
    game.arrest = Game::Arrest{};
    game.collision = Collision{};
    game.minigameCam.active = false;
    game.deathState = {};
    game.pedSprites.animTable.clear();
  }

  static void standAt(int32_t x, int32_t y) {
    Player& p = TheGame().player;
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = 0;
  }

  // A remote player's body sits at the wheel of vehicle 0.
  static void remotePlayerDrives() {
    Game& game = TheGame();
    Pedestrians::Ped ped;
    ped.key = kRemotePlayer;
    ped.puppet = 1;
    ped.vehicle = game.vehicles[0].id;
    game.peds.peds.push_back(ped);
    game.vehicles[0].occupants[0] = static_cast<int32_t>(kRemotePlayer);
  }

  static void seatPlayer(int seat, int32_t speed) {
    Game& game = TheGame();
    game.playerVehicle = 0;
    game.playerSeat = seat;
    game.vehicles[0].occupants[seat] = -2;
    game.vehicles[0].vel[0] = speed;
    game.player.seated = 1;
  }

 private:
  GameplayTables saved_;
};

TEST_F(VehicleTask, TakesTheNearestVehicleWithinTenUnits) {
  Game& game = TheGame();
  struct Case {
    const char* what;
    std::vector<int32_t> xs;  // vehicle positions on the x axis, body at 0
    int chosen;
  };
  const Case cases[] = {
      {"nearest", {8 * U, -5 * U, 6 * U}, 1},
      {"a tie keeps the lower index", {5 * U, -5 * U}, 0},
      {"exactly 10 units away", {10 * U}, -1},
      {"just inside", {10 * U - 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    standAt(0, 0);
    for (size_t i = 0; i < c.xs.size(); ++i) game.vehicles.push_back(carAt(c.xs[i], 0, uint32_t(i + 1)));
    game.startEnter(-1);
    if (c.chosen < 0) {
      EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
    } else {
      EXPECT_EQ(game.task.state, PlayerTask::TaskWalkToDoor);
      EXPECT_EQ(game.task.vehicle, c.chosen);
    }
  }

  // A wreck is no candidate, and nothing starts for a dead or held player.
  reset();
  standAt(0, 0);
  game.vehicles.push_back(carAt(3 * U, 0, 1));
  game.vehicles[0].dead = 1;
  game.startEnter(-1);
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
  game.vehicles[0].dead = 0;
  game.arrest.held = 1;
  game.startEnter(-1);
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
}

TEST_F(VehicleTask, ChoosesTheNearerClearDoor) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
  standAt(24 * U, 20 * U);  // on the passenger side
  game.startEnter(0);
  EXPECT_EQ(game.task.door, 1);
  EXPECT_EQ(game.task.seat, 1);
  EXPECT_EQ(game.task.slideToDriver, 1);

  standAt(16 * U, 20 * U);
  game.startEnter(0);
  EXPECT_EQ(game.task.door, 0);
  EXPECT_EQ(game.task.seat, 0);
  EXPECT_EQ(game.task.slideToDriver, 0);

  // A car parked against the driver's door sends him round to the other.
  game.vehicles.push_back(carAt(20 * U - 10240, 20 * U, 2));
  EXPECT_FALSE(game.doorClear(game.vehicles[0], 0));
  EXPECT_TRUE(game.doorClear(game.vehicles[0], 1));
  EXPECT_FALSE(game.doorClear(game.vehicles[0], 4));
  game.startEnter(0);
  EXPECT_EQ(game.task.door, 1);
  EXPECT_EQ(game.task.slideToDriver, 1);
}

TEST_F(VehicleTask, BlockedOnBothSidesAnEmptyCarSeatsHimAtOnce) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
  game.vehicles.push_back(carAt(20 * U - 10240, 20 * U, 2));
  game.vehicles.push_back(carAt(20 * U + 10240, 20 * U, 3));
  standAt(20 * U, 24 * U);
  game.startEnter(0);
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
  EXPECT_EQ(game.task.vehicle, -1);
  EXPECT_EQ(game.playerVehicle, 0);
  EXPECT_EQ(game.playerSeat, 0);
  EXPECT_EQ(game.vehicles[0].occupants[0], -2);
  EXPECT_EQ(game.player.seated, 1);
}

// Pulling a traffic driver out takes the car from traffic as the driver
// starts to get out.
TEST_F(VehicleTask, JackingATrafficCarTakesItFromTraffic) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
  game.vehicles.push_back(carAt(20 * U - 10240, 20 * U, 2));
  game.vehicles.push_back(carAt(20 * U + 10240, 20 * U, 3));
  seatAiDriver();
  game.traffic.drivers.clear();
  game.traffic.drivers[1] = Traffic::Driver{};
  game.traffic.drivers[2] = Traffic::Driver{};
  standAt(20 * U, 24 * U);
  game.startEnter(0);  // both doors blocked: the driver is pulled out at once
  EXPECT_EQ(game.peds.peds[0].exiting, 1);
  EXPECT_EQ(game.traffic.drivers.count(1), 0u);
  EXPECT_EQ(game.traffic.drivers.count(2), 1u);
  game.traffic.drivers.clear();
}

TEST_F(VehicleTask, ARemotePlayersCarOffersOnlyAFreePassengerSeat) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
  remotePlayerDrives();
  Vehicle& car = game.vehicles[0];
  car.occupants[1] = car.occupants[2] = car.occupants[3] = 60;
  standAt(17 * U, 20 * U);
  game.startEnter(-1);
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);

  // Seat 1 (on the far side) is free: round the front, 1.5 units off the box.
  car.occupants[1] = -1;
  game.startEnter(-1);
  ASSERT_EQ(game.task.state, PlayerTask::TaskWalkToDoor);
  EXPECT_EQ(game.task.seat, 1);
  EXPECT_EQ(game.task.door, 1);
  ASSERT_EQ(game.task.waypointCount, 3);
  const int32_t hw = car.halfExt[0] + 6144, hl = car.halfExt[1] + 6144;
  const int32_t doorY = car.doorPos[1][1];
  const int32_t expected[3][3] = {{-hw, hl, 0}, {hw, hl, 0}, {hw, doorY, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(game.task.waypoints[i][k], expected[i][k]) << i << "," << k;
  }
  // The run goes to the first corner first.
  int32_t target[3];
  game.carDoorTarget(target);
  EXPECT_EQ(target[0], 20 * U - hw);
  EXPECT_EQ(target[1], 20 * U + hl);

  // Behind the car the walk goes straight along the far side.
  standAt(17 * U, 12 * U);
  game.startEnter(-1);
  ASSERT_EQ(game.task.waypointCount, 2);
  EXPECT_EQ(game.task.waypoints[0][0], hw);
  EXPECT_EQ(game.task.waypoints[0][1], -8 * U);
}

TEST_F(VehicleTask, RunningAgainstTheFacingCancelsTheWalk) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(5 * U, 5 * U, 1));
  struct Case {
    const char* what;
    int16_t heading;
    bool cancelled;
  };
  const Case cases[] = {{"backwards", -32768, true}, {"sideways", 16384, false}, {"ahead", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standAt(0, 0);  // facing +y
    game.startEnter(0);
    ASSERT_EQ(game.task.state, PlayerTask::TaskWalkToDoor);
    EXPECT_FALSE(game.tickTask(true, c.heading));
    EXPECT_EQ(game.task.state, c.cancelled ? PlayerTask::TaskNone : PlayerTask::TaskWalkToDoor);
  }
}

TEST_F(VehicleTask, TheBodySlidesOntoTheSeatAtTheAnimationsPace) {
  Game& game = TheGame();
  struct Case {
    const char* what;
    int16_t rate;  // frames per second × 256
    int32_t factor;
  };
  // Ten frames at 30 fps: a tenth of the way each tick. At 0 fps the body
  // stays at the door point.
  const Case cases[] = {{"30 fps", 30 * 256, 4096 / 10}, {"0 fps", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const int getOn = static_cast<int>(game.player.model) * 275 + 12;
    game.pedSprites.animTable = testkit::ped_anim_table({{getOn, testkit::PedAnimationRecord::simple(10, c.rate, true)}});
    game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
    Vehicle& car = game.vehicles[0];
    int32_t door[3], doorWorld[3], seat[3];
    car.doorSpawnPoint(0, door);
    car.localToWorld(door, doorWorld);
    car.seatOffset(0, seat);
    standAt(doorWorld[0] - U, doorWorld[1]);
    game.startEnter(0);
    ASSERT_EQ(game.task.seat, 0);
    for (int i = 0; i < 10 && game.task.state != PlayerTask::TaskGetIn; ++i) game.tickTask(false, 0);
    ASSERT_EQ(game.task.state, PlayerTask::TaskGetIn);
    EXPECT_EQ(game.task.slideStep[0], ((seat[0] - door[0]) * c.factor) >> 12);
    EXPECT_EQ(game.task.slideStep[1], ((seat[1] - door[1]) * c.factor) >> 12);
    EXPECT_EQ(game.task.slideStep[2], (-3276 * c.factor) >> 12);
    EXPECT_EQ(game.player.pos[0], doorWorld[0]);
    game.tickTask(false, 0);
    EXPECT_EQ(game.task.localPos[0], door[0] + game.task.slideStep[0]);
    EXPECT_EQ(game.player.pos[0], doorWorld[0] + game.task.slideStep[0]);
  }
}

TEST_F(VehicleTask, ExitStartsByTheVehiclesSpeed) {
  Game& game = TheGame();
  struct Case {
    int32_t speed;
    uint32_t state;
  };
  const Case cases[] = {{10 * U, PlayerTask::TaskStopVehicle},
                        {3 * U, PlayerTask::TaskGetOut},
                        {41 * U, PlayerTask::TaskNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    reset();
    game.vehicles.push_back(carAt(0, 0, 1));
    seatPlayer(0, c.speed);
    game.enterOrExit();
    EXPECT_EQ(game.task.state, c.state);
    if (c.state == PlayerTask::TaskGetOut) {
      EXPECT_EQ(game.task.headingOffset, -1);
    }
  }
}

TEST_F(VehicleTask, OnlyTheDriverStopsTheEngineOnTheWayOut) {
  Game& game = TheGame();
  for (int seat : {0, 1}) {
    SCOPED_TRACE(seat);
    reset();
    game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
    seatPlayer(seat, 0);
    game.enterOrExit();
    int ticks = 0;
    while (game.task.state != PlayerTask::TaskNone && ticks++ < 10) game.tickTask(false, 0);
    const Vehicle& car = game.vehicles[0];
    EXPECT_EQ(game.playerVehicle, -1);
    EXPECT_EQ(car.occupants[seat], -1);
    EXPECT_EQ(car.engineOn, seat == 0 ? 0 : 1);
    EXPECT_EQ(game.player.seated, 0);
    EXPECT_EQ(game.player.atVehicle, 0);
    // Beside the door, half a unit back.
    int32_t door[3];
    car.doorSpawnPoint(seat, door);
    door[1] -= 2048;
    int32_t expected[3];
    car.localToWorld(door, expected);
    EXPECT_EQ(game.player.pos[0], expected[0]);
    EXPECT_EQ(game.player.pos[1], expected[1]);
  }
}

// The exit pair (14, 15) serves the player's own get-out and a driver he
// pulls out. At a rate of 0 or below in the data both still end: the pair
// finishes on its first step and is seen finished one step later. A positive
// rate keeps its pace: 4 frames at (256 × 8) >> 8 = 8 a step take 128 steps,
// seen on the 129th; the get-out spends two ticks (door, seat) before it.
TEST_F(VehicleTask, AnExitPairEndsWhateverItsRate) {
  Game& game = TheGame();
  const struct {
    int16_t rate;
    int getOutTicks;
    int driverSteps;
  } cases[] = {{0, 4, 2}, {-256, 4, 2}, {256, 131, 129}};
  auto exitPair = [&](int16_t rate) {
    const int first = static_cast<int>(game.player.model) * 275 + 14;
    const auto anim = testkit::PedAnimationRecord::simple(4, rate, true);
    return testkit::ped_anim_table({{first, anim}, {first + 1, anim}});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    {
      SCOPED_TRACE("the player gets out");
      reset();
      game.pedSprites.animTable = exitPair(c.rate);
      game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
      seatPlayer(0, 0);
      game.enterOrExit();
      ASSERT_EQ(game.task.state, PlayerTask::TaskGetOut);
      int ticks = 0;
      while (game.task.state != PlayerTask::TaskNone && ticks < 1000) game.tickTask(false, 0), ++ticks;
      EXPECT_EQ(ticks, c.getOutTicks);
      EXPECT_EQ(game.playerVehicle, -1);
      EXPECT_EQ(game.player.atVehicle, 0);
    }
    {
      SCOPED_TRACE("the player pulls the driver out");
      reset();
      game.pedSprites.animTable = exitPair(c.rate);
      game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
      seatAiDriver();
      game.traffic.drivers.clear();
      int32_t door[3], doorWorld[3];
      game.vehicles[0].doorSpawnPoint(0, door);
      game.vehicles[0].localToWorld(door, doorWorld);
      standAt(doorWorld[0] - U, doorWorld[1]);
      game.startEnter(0);
      Pedestrians::Ped& ped = game.peds.peds[0];
      for (int i = 0; i < 10 && !ped.exiting; ++i) game.tickTask(false, 0);
      ASSERT_EQ(ped.exiting, 1);
      int steps = 0;
      while (ped.exiting && steps < 1000) {
        game.peds.updateOccupant(game, ped);
        game.tickTask(false, 0);
        ++steps;
      }
      EXPECT_EQ(steps, c.driverSteps);
      EXPECT_EQ(ped.vehicle, 0u);
      EXPECT_EQ(game.task.state, PlayerTask::TaskGetIn);  // the seat is his
    }
  }
}

TEST_F(VehicleTask, DyingInsideLeavesTheBodyAtTheDriversDoor) {
  Game& game = TheGame();
  game.vehicles.push_back(carAt(20 * U, 20 * U, 1));
  seatPlayer(1, 0);
  game.task.state = PlayerTask::TaskStopVehicle;
  game.task.vehicle = 0;
  game.enterExitPressed = true;
  game.killInVehicle(game.vehicles[0]);

  int32_t door[3], expected[3];
  game.vehicles[0].doorSpawnPoint(0, door);
  game.vehicles[0].localToWorld(door, expected);
  EXPECT_EQ(game.player.pos[0], expected[0]);
  EXPECT_EQ(game.player.pos[1], expected[1]);
  EXPECT_EQ(game.vehicles[0].occupants[1], -1);
  EXPECT_EQ(game.player.dead, 1);
  EXPECT_EQ(game.player.health, 0);
  EXPECT_EQ(game.player.seated, 0);
  EXPECT_EQ(game.playerVehicle, -1);
  EXPECT_EQ(game.task.state, PlayerTask::TaskNone);
  EXPECT_EQ(game.task.vehicle, -1);
  EXPECT_FALSE(game.enterExitPressed);
  EXPECT_EQ(game.deathState.view.ticks, 0);
}

}  // namespace
