#include "plugins/multiplayerworld.h"

#include "game/game.h"

// Without a multiplayer plug-in the role stays off: nothing is replicated
// and this game simulates every vehicle.

void MultiplayerWorld::advanceVehicles(Game&, double) {}

void MultiplayerWorld::captureExplosion(int, const int*, float, const int*) {}

void MultiplayerWorld::captureSkid(Game&, uint32_t, int, uint32_t, uint32_t, const int*, const int*, int) {}

// Without remote players the only centre is the local player: his vehicle
// while he drives, else his body.
const std::vector<std::array<int32_t, 3>>& MultiplayerWorld::interestCenters(Game& game) {
  const int32_t* at = game.player.pos;
  if (game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size())
    at = game.vehicles[size_t(game.playerVehicle)].pos;
  centres_.assign(1, {at[0], at[1], at[2]});
  return centres_;
}

bool MultiplayerWorld::nearPlayer(Game& game, const int* point, int radius) {
  const int64_t limit = int64_t{radius} * radius;
  for (const auto& centre : interestCenters(game)) {
    const int64_t dx = int64_t{point[0]} - centre[0];
    const int64_t dy = int64_t{point[1]} - centre[1];
    if (dx * dx + dy * dy <= limit) return true;
  }
  return false;
}

bool MultiplayerWorld::seenByOthers(Game&, const int*, int) { return false; }

bool MultiplayerWorld::simulatesVehicle(Game&, int vehicleIndex) { return vehicleIndex >= 0; }
