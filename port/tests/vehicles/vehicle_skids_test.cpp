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
// The last car of the list has a place like any other.
TEST(VehicleSkids, OnAClientOnlyThePlayersCarLaysMarksAfterAnEarlierCarWent) {
  const struct {
    const char* what;
    int player;  // its index before the removal
    std::set<uint32_t> keys;
  } cases[] = {
      {"the player's car in the middle of the list", 2, {14, 15}},  // id 3
      {"the player's car last in the list", 3, {18, 19}},           // id 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto game = std::make_unique<Game>();
    ASSERT_TRUE(ParseVehicleInfos(
        testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), game->vehicleInfos));
    game->task.vehicle = -1;
    ASSERT_TRUE(game->multiplayer.setRole(*game, MultiplayerWorld::Client));
    for (int i = 0; i < 4; ++i) {
      const int32_t at[3] = {i * 40960, 0, 0};
      ASSERT_EQ(game->spawnCar(0, at, 0, 1), i);
    }
    game->playerVehicle = c.player;
    game->playerSeat = 0;
    ASSERT_TRUE(game->removeCar(0));
    for (Vehicle& v : game->vehicles) {
      v.playerDriven = 1;
      v.tyres[0].skidding = 1;
    }
    for (const Vehicle& v : game->vehicles) Vehicles_AddSkidmarks(*game, v);
    EXPECT_EQ(markKeys(), c.keys);
    TheSkidmarks().setShared(false);
  }
}

}  // namespace
