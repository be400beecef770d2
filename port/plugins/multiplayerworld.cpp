#include "plugins/multiplayerworld.h"

// Without a multiplayer plug-in the role stays off: nothing is replicated
// and this game simulates every vehicle.

void MultiplayerWorld::advanceVehicles(Game&, double) {}

void MultiplayerWorld::captureExplosion(int, const int*, float, const int*) {}

void MultiplayerWorld::captureSkid(Game&, uint32_t, int, uint32_t, uint32_t, const int*, const int*, int) {}

std::vector<std::array<int32_t, 3>> MultiplayerWorld::interestCenters(Game&) { return {}; }

bool MultiplayerWorld::nearPlayer(Game&, const int*, int) { return false; }

bool MultiplayerWorld::seenByOthers(Game&, const int*, int) { return false; }

bool MultiplayerWorld::simulatesVehicle(Game&, int vehicleIndex) { return vehicleIndex >= 0; }
