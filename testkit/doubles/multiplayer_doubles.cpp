// Doubles of the multiplayer world. The role is the game's own member; which
// vehicles this game simulates is the test's answer
// "MultiplayerWorld::simulatesVehicle" (true when not given), and the interest
// centres are the test's list. Every other operation refuses, so that the
// real module is never linked beside these.
#include "plugins/multiplayerworld.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// advanceVehicles and captureExplosion log, but captureSkid is silent.
void MultiplayerWorld::advanceVehicles(Game&, double) { LogCall("MultiplayerWorld::advanceVehicles"); }

void MultiplayerWorld::captureExplosion(int kind, const int*, float, const int*) {
  LogCall("MultiplayerWorld::captureExplosion", {kind});
}

void MultiplayerWorld::captureSkid(Game&, uint32_t, int, uint32_t, uint32_t, const int*, const int*, int) {}

// Returns a reference to the test's own list, so any change the test makes to it is seen on the
// next call.
const std::vector<std::array<int32_t, 3>>& MultiplayerWorld::interestCenters(Game&) {
  return Services().interestCenters;
}

bool MultiplayerWorld::nearPlayer(Game&, const int*, int) { return false; }

bool MultiplayerWorld::seenByOthers(Game&, const int*, int) { return false; }

bool MultiplayerWorld::simulatesVehicle(Game&, int vehicleIndex) {
  // A negative index is refused before the test is asked. For any index of zero or more the answer
  // decides, so with no answer given -1 yields false and 3 yields true.
  return vehicleIndex >= 0 && Services().answer("MultiplayerWorld::simulatesVehicle", true);
}

// setRole refuses every role and does not change the game's role member.
bool MultiplayerWorld::setRole(Game&, int) { return false; }
uint32_t MultiplayerWorld::vehicleHandle(const Game&, uint32_t) const { return 0; }
uint32_t MultiplayerWorld::vehicleId(const Game&, uint32_t) const { return 0; }
// The get and take calls return false without writing to their output structs, and the set, add
// and remove calls return false without changing anything.
bool MultiplayerWorld::getVehicle(const Game&, int, ZoqWorldVehicle*) const { return false; }
bool MultiplayerWorld::setVehicle(Game&, const ZoqWorldVehicle*, double) { return false; }
bool MultiplayerWorld::removeVehicle(Game&, uint32_t) { return false; }
bool MultiplayerWorld::setPlayerSeat(Game&, uint32_t, int) { return false; }
bool MultiplayerWorld::adoptVehicle(Game&, uint32_t, uint32_t) { return false; }
bool MultiplayerWorld::getPed(const Game&, int, ZoqWorldPed*) const { return false; }
bool MultiplayerWorld::setPed(Game&, const ZoqWorldPed*) { return false; }
bool MultiplayerWorld::removePed(Game&, uint32_t) { return false; }
// takePedDamage reports zero damage for every ped.
int MultiplayerWorld::takePedDamage(Game&, uint32_t) { return 0; }
bool MultiplayerWorld::damagePed(Game&, uint32_t, int) { return false; }
bool MultiplayerWorld::setPuppetView(Game&, uint32_t, const ZoqView*) { return false; }
bool MultiplayerWorld::takeExplosion(ZoqWorldExplosion*) { return false; }
bool MultiplayerWorld::addExplosion(Game&, const ZoqWorldExplosion*) { return false; }
bool MultiplayerWorld::takeSkid(ZoqSkidPoint*) { return false; }
bool MultiplayerWorld::addSkid(const ZoqSkidPoint*) { return false; }
bool MultiplayerWorld::isRemotePlayer(const Game&, int32_t) { return false; }
