// The bare game that the first mission's scene tests play on: no vehicle,
// ped, order, script prop or collision, the player standing at the origin,
// and `models` vehicle models that are all the same car.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "testkit/vehicle_model_writer.h"

namespace dova01stage {

inline void clear(Game& game, int models) {
  game.vehicles.clear();
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(
      ParseVehicleInfos(testkit::vehicle_models_entry(std::vector(size_t(models), testkit::VehicleModelRecord::car())), infos));
  game.vehicleInfos = infos;
  game.nextVehicleId = 1;
  game.playerVehicle = -1;
  game.task = PlayerTask{};
  game.task.vehicle = -1;
  game.collision = Collision{};
  game.peds = Pedestrians{};
  game.carControls.clear();
  game.carOrders.clear();
  game.scriptProps.clear();
  game.scriptGoto = {};
  game.player = Player{};
  game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
}

}  // namespace dova01stage
