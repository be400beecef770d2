// Spawning and removing vehicles: the refusals, the paint, the placement on
// the ground, the stable ids, the index fix-ups of a removal and the model
// cache.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "base/random.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"

namespace {

using testkit::VehicleModelRecord;

constexpr int32_t U = 4096;

// Models: 0 a car, 1 a bike, 2 a kind that is never spawned, 3 a car
// with an empty palette, 4 a car whose only paint is 5; models 0 and 3
// share their 3D model entry.
std::vector<VehicleInfo> sampleInfos() {
  VehicleModelRecord never = VehicleModelRecord::car();
  never.kind = 2;
  VehicleModelRecord plain = VehicleModelRecord::car();
  plain.palette = 1u << 25;  // outside the paints a palette can allow
  VehicleModelRecord single = VehicleModelRecord::car();
  single.palette = 1u << 5;
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(ParseVehicleInfos(
      testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car(), VehicleModelRecord::bike(), never, plain,
                                                single}),
      infos));
  for (size_t i = 0; i < infos.size(); ++i) infos[i].unused0 = static_cast<uint16_t>(900 + i);
  infos[3].unused0 = infos[0].unused0;
  return infos;
}

// A floor whose top is 2 units up, under (0..50, 0..50).
Collision raisedFloor() {
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  cell.boxes = {{25 * U, 25 * U, 1 * U, 25 * U, 25 * U, 1 * U, 0, 0}};
  Collision world;
  world.data = testkit::world_bin({cell}, 14000);
  return world;
}

class VehicleSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    Game& game = TheGame();
    game.vehicles.clear();
    game.vehicleInfos = sampleInfos();
    game.nextVehicleId = 1;
    game.playerVehicle = -1;
    game.task = PlayerTask{};
    game.task.vehicle = -1;
    game.carModelCache.clear();
    game.carGens.seenModels.clear();
    game.collision = Collision{};
    RandInit(0);
  }
  void TearDown() override { SetUp(); }

  static int spawn(int model, int colour = -1, int32_t x = 10 * U) {
    const int32_t pos[3] = {x, 10 * U, 0};
    return TheGame().spawnCar(model, pos, 0, colour);
  }
};

TEST_F(VehicleSpawn, RefusesBadModelsColoursAndAWrappedCounter) {
  struct Case {
    const char* what;
    int model;
    int colour;
    uint32_t nextId;
  };
  const Case cases[] = {
      {"negative model", -1, 0, 1},   {"model past the table", 5, 0, 1}, {"never spawned kind", 2, 0, 1},
      {"colour below -1", 0, -2, 1}, {"colour above 26", 0, 27, 1},    {"id counter wrapped", 0, 0, 0},
  };
  Game& game = TheGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.nextVehicleId = c.nextId;
    EXPECT_EQ(spawn(c.model, c.colour), -1);
    EXPECT_TRUE(game.vehicles.empty());
    EXPECT_EQ(game.nextVehicleId, c.nextId);
  }
}

TEST_F(VehicleSpawn, PaintsFromThePalette) {
  struct Case {
    int model;
    int colour;
    int painted;
  };
  const Case cases[] = {{0, 26, 26}, {0, 0, 0}, {4, -1, 5}, {3, -1, 26}, {1, -1, -1}};
  Game& game = TheGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model * 100 + c.colour);
    const int index = spawn(c.model, c.colour);
    ASSERT_EQ(index, static_cast<int>(game.vehicles.size()) - 1);
    const int colour = game.vehicles.back().colour;
    if (c.painted >= 0) {
      EXPECT_EQ(colour, c.painted);
    } else {
      EXPECT_GE(colour, 0);
      EXPECT_LE(colour, 24);  // the sample palettes allow 0..24
    }
  }
}

TEST_F(VehicleSpawn, StandsJustAboveTheGroundWithRisingIds) {
  Game& game = TheGame();
  game.collision = raisedFloor();
  game.nextVehicleId = 41;
  ASSERT_EQ(spawn(0, 3, 12 * U + 5), 0);
  ASSERT_EQ(spawn(1, 3), 1);
  const Vehicle& car = game.vehicles[0];
  EXPECT_EQ(car.pos[0], 12 * U + 5);
  EXPECT_EQ(car.pos[1], 10 * U);
  EXPECT_EQ(car.pos[2], 2 * U + 1228);  // 0.3 units above the floor's top
  EXPECT_EQ(car.model, 0);
  EXPECT_EQ(car.id, 41u);
  EXPECT_EQ(game.vehicles[1].id, 42u);
  for (const Vehicle& v : game.vehicles) {
    EXPECT_GE(v.lookAhead, 24576);
    EXPECT_LT(v.lookAhead, 24576 + 12288);
  }
  EXPECT_EQ(game.carGens.seenModels, (std::vector<int32_t>{0, 1}));

  // Removal never frees an id.
  ASSERT_TRUE(game.removeCar(1));
  ASSERT_EQ(spawn(1, 3), 1);
  EXPECT_EQ(game.vehicles[1].id, 43u);
  EXPECT_EQ(game.carGens.seenModels, (std::vector<int32_t>{0, 1}));
}

TEST_F(VehicleSpawn, GeneratedVehiclesAreLockedAndAmbient) {
  Game& game = TheGame();
  const int32_t pos[3] = {10 * U, 10 * U, 0};
  game.spawnGenerated(0, pos, 0, 1);
  game.spawnGenerated(7, pos, 0, 1);
  game.spawnGenerated(0, pos, 0, 30);  // a refused spawn marks nothing
  ASSERT_EQ(game.vehicles.size(), 1u);
  EXPECT_EQ(game.vehicles[0].locked, 1);
  EXPECT_EQ(game.vehicles[0].ambient, 1);
  ASSERT_EQ(spawn(0, 1), 1);
  EXPECT_EQ(game.vehicles[1].locked, 0);
  EXPECT_EQ(game.vehicles[1].ambient, 0);
}

TEST_F(VehicleSpawn, RemovalKeepsEveryOtherIndexOnItsVehicle) {
  Game& game = TheGame();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(spawn(0, 0, (i + 1) * U), i);
  game.playerVehicle = 7;
  game.task.state = PlayerTask::TaskGetOut;
  game.task.vehicle = 8;
  const uint32_t playerId = game.vehicles[7].id;
  const uint32_t taskId = game.vehicles[8].id;
  const uint32_t removedId = game.vehicles[3].id;
  game.traffic.drivers[removedId] = Traffic::Driver{};
  game.traffic.drivers[playerId] = Traffic::Driver{};

  ASSERT_TRUE(game.removeCar(3));
  // Its traffic record goes with it; the others stay.
  EXPECT_FALSE(game.traffic.drivers.contains(removedId));
  EXPECT_TRUE(game.traffic.drivers.contains(playerId));
  ASSERT_EQ(game.vehicles.size(), 9u);
  EXPECT_EQ(game.playerVehicle, 6);
  EXPECT_EQ(game.task.vehicle, 7);
  EXPECT_EQ(game.vehicles[6].id, playerId);
  EXPECT_EQ(game.vehicles[7].id, taskId);

  // A vehicle after both leaves them alone.
  ASSERT_TRUE(game.removeCar(8));
  EXPECT_EQ(game.playerVehicle, 6);
  EXPECT_EQ(game.task.vehicle, 7);

  game.vehicles[0].occupants[2] = 17;
  struct Refusal {
    const char* what;
    int index;
  };
  const Refusal refusals[] = {{"negative", -1}, {"past the end", 8}, {"the player's", 6},
                              {"the running task's", 7}, {"somebody inside", 0}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(game.removeCar(r.index));
    EXPECT_EQ(game.vehicles.size(), 8u);
  }

  // A finished task that still names a vehicle lets it go and names none.
  game.task.state = PlayerTask::TaskNone;
  ASSERT_TRUE(game.removeCar(7));
  EXPECT_EQ(game.task.vehicle, -1);
  EXPECT_EQ(game.playerVehicle, 6);
}

TEST_F(VehicleSpawn, ModelsSharingAnEntryShareOneCacheSlot) {
  Game& game = TheGame();
  EXPECT_EQ(game.carModel(-1), nullptr);
  EXPECT_EQ(game.carModel(5), nullptr);
  EXPECT_TRUE(game.carModelCache.empty());
  // No game.pak is open: the failed load is kept and not retried.
  EXPECT_EQ(game.carModel(0), nullptr);
  EXPECT_EQ(game.carModel(3), nullptr);
  ASSERT_EQ(game.carModelCache.size(), 1u);
  EXPECT_TRUE(game.carModelCache.contains(900));
  EXPECT_EQ(game.carModel(1), nullptr);
  EXPECT_EQ(game.carModelCache.size(), 2u);
}

}  // namespace
