// The skid step of a tick on the game's own list: whether it lays marks for a
// vehicle follows that vehicle's own place in the list.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "effects/skidmarks.h"
#include "game/game.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicleskids.h"

namespace {

std::set<uint32_t> markKeys() {
  std::set<uint32_t> keys;
  for (const Skidmarks::Mark& m : TheSkidmarks().marks)
    if (m.key != 0) keys.insert(m.key);
  return keys;
}

// A client simulates only the car the player drives. After an earlier car
// was removed that car sits a place lower: it alone lays its front wheels'
// marks (keys id * 4 + 2 and + 3), and the car now where it was lays none.
TEST(VehicleSkids, OnAClientOnlyThePlayersCarLaysMarksAfterAnEarlierCarWent) {
  auto game = std::make_unique<Game>();
  ASSERT_TRUE(ParseVehicleInfos(
      testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), game->vehicleInfos));
  game->task.vehicle = -1;
  ASSERT_TRUE(game->multiplayer.setRole(*game, MultiplayerWorld::Client));
  for (int i = 0; i < 4; ++i) {
    const int32_t at[3] = {i * 40960, 0, 0};
    ASSERT_EQ(game->spawnCar(0, at, 0, 1), i);
  }
  game->playerVehicle = 2;  // id 3
  game->playerSeat = 0;
  ASSERT_TRUE(game->removeCar(0));
  for (Vehicle& v : game->vehicles) {
    v.playerDriven = 1;
    v.tyres[0].skidding = 1;
  }
  for (const Vehicle& v : game->vehicles) Vehicles_AddSkidmarks(*game, v);
  EXPECT_EQ(markKeys(), (std::set<uint32_t>{14, 15}));
  TheSkidmarks().setShared(false);
}

}  // namespace
