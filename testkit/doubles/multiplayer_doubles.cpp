// Doubles of the multiplayer world. The role is the game's own member; which
// vehicles this game simulates is the test's answer
// "MultiplayerWorld::simulatesVehicle" (true when not given), and the interest
// centres are the test's list.
#include "plugins/multiplayerworld.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

void MultiplayerWorld::advanceVehicles(Game&, double) { LogCall("MultiplayerWorld::advanceVehicles"); }

void MultiplayerWorld::captureExplosion(int kind, const int*, float, const int*) {
  LogCall("MultiplayerWorld::captureExplosion", {kind});
}

void MultiplayerWorld::captureSkid(Game&, uint32_t, int, uint32_t, uint32_t, const int*, const int*, int) {}

const std::vector<std::array<int32_t, 3>>& MultiplayerWorld::interestCenters(Game&) {
  return Services().interestCenters;
}

bool MultiplayerWorld::nearPlayer(Game&, const int*, int) { return false; }

bool MultiplayerWorld::seenByOthers(Game&, const int*, int) { return false; }

bool MultiplayerWorld::simulatesVehicle(Game&, int vehicleIndex) {
  return vehicleIndex >= 0 && Services().answer("MultiplayerWorld::simulatesVehicle", true);
}
