// The doors as the enter and exit tasks use them: opening, closing, the
// point to stand at beside a door, and letting go of the effects before a
// vehicle is removed.
#include "audio/sound.h"
#include "effects/particles.h"
#include "game/lookups.h"
#include "vehicles/vehicle.h"

namespace {

bool isDoor(int door) { return door >= 0 && door <= 3; }

}  // namespace

void Vehicle::openDoor(int door) {
  if (!isDoor(door) || hasDoor[door] < 1) return;
  TheSound().doorEvent(*this, true);
  doors[door].state = 2;
  doorChanges |= 1u << door;
  openDoors |= static_cast<uint8_t>(1u << door);
}

void Vehicle::closeDoor(int door) {
  if (!isDoor(door) || hasDoor[door] <= 0) return;
  doors[door].state = 1;
  doorChanges |= 1u << door;
}

void Vehicle::doorSpawnPoint(int door, int* out) const {
  const GameplayTables* tables = TheGameplayTables();
  const GameplayTables::Offset side = tables ? tables->doorSideOffsets[static_cast<size_t>(door & 1)]
                                             : GameplayTables::Offset{};
  const int index = door & 3;
  out[0] = doorPos[index][0] + side.x;
  out[1] = doorPos[index][1] + ((modelFlags & 4) ? 0 : side.y);
  out[2] = 0;
}

void Vehicle::releaseEffects() {
  if (smokeEmitter) TheParticles().remove(smokeEmitter);
  if (fireEmitter) TheParticles().remove(fireEmitter);
  smokeEmitter = nullptr;
  fireEmitter = nullptr;
}
