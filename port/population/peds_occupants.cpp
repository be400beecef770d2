// Peds in vehicle seats: the drivers that traffic creates, riding along,
// the paced exit through the door, and the occupants a wrecked or departing
// vehicle leaves behind.
#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "game/game.h"
#include "population/peds.h"

namespace {

constexpr int kExitFirst = 14;  // the exit one-shot pair (14, 15)
constexpr int kExitSecond = 15;
constexpr int32_t kSeatDrop = 10240;  // 2.5 units: the seat point lowered for the exit
constexpr int32_t kDoorDrop = 2048;   // 0.5 unit
constexpr int kAnimationsPerModel = 275;

// Clears only the ped's own seat state; the vehicle's occupant slot is freed separately by the
// caller.
void leaveSeat(Pedestrians::Ped& ped) {
  ped.exiting = 0;
  ped.vehicle = 0;
  ped.seat = -1;
  ped.body.seated = 0;
  ped.body.hidden = 0;
}

// Clears the slot only while it still holds this ped's key, so a seat someone else has since taken
// stays untouched; seats outside 0..3 are ignored.
void emptySlot(Vehicle& v, int seat, uint32_t key) {
  if (seat >= 0 && seat <= 3 && v.occupants[seat] == int32_t(key)) v.occupants[seat] = -1;
}

}  // namespace

// The door index is masked to 0..3, so any seat number maps onto one of four doors.
void Pedestrians::doorPoint(const Vehicle& v, int door, int32_t out[3]) { v.doorSpawnPoint(door & 3, out); }

Vehicle* Pedestrians::vehicleById(Game& game, uint32_t id) {
  for (Vehicle& v : game.vehicles) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

// Fails on vehicle id 0, a dead vehicle or a taken driver seat. The driver starts seated and
// hidden, and exitFrom keeps the vehicle-local seat point that updateOccupant re-projects every
// tick.
bool Pedestrians::createDriver(Game& game, Vehicle& vehicle, int type, const ZoneManager::PopulationInfo& profile,
                               int subType) {
  if (vehicle.id == 0 || vehicle.dead || vehicle.occupants[0] != -1) return false;
  Ped ped;
  if (!appearance(game, ped, type, profile, subType)) return false;
  ped.vehicle = vehicle.id;
  ped.seat = 0;
  vehicle.seatOffset(0, ped.exitFrom);
  vehicle.localToWorld(ped.exitFrom, ped.body.pos);
  ped.body.setHeading(int16_t(vehicle.heading()));
  ped.body.seated = 1;
  ped.body.hidden = 1;
  vehicle.occupants[0] = int32_t(ped.key);
  peds.push_back(std::move(ped));
  return true;
}

// Returns true only when the seat ends up empty at once: it was already empty, its key matched no
// ped in this vehicle, or a remote puppet was moved straight to the door. It returns false for the
// player (a negative slot other than -1), for a ped already exiting or a local puppet, and after
// starting a paced exit that updateOccupant finishes over later ticks.
bool Pedestrians::exitOccupant(Game& game, Vehicle& vehicle, int seat, bool dropDriverRecord) {
  if (seat < 0 || seat > 3) return false;
  const int32_t slot = vehicle.occupants[seat];
  if (slot == -1) return true;
  if (slot < 0) return false;  // the player
  auto it = std::find_if(peds.begin(), peds.end(),
                         [&](const Ped& p) { return p.key == uint32_t(slot) && p.vehicle == vehicle.id; });
  if (it == peds.end()) {
    vehicle.occupants[seat] = -1;
    return true;
  }
  Ped& ped = *it;
  if (ped.puppet && ped.remote) {
    int32_t door[3];
    doorPoint(vehicle, seat, door);
    vehicle.localToWorld(door, ped.body.pos);
    notePlaced(ped);
    leaveSeat(ped);
    ped.driveVehicle = 0;
    vehicle.occupants[seat] = -1;
    return true;
  }
  if (ped.exiting || ped.puppet) return false;

  ped.exiting = 1;
  ped.body.hidden = 0;
  vehicle.seatOffset(seat, ped.exitFrom);
  ped.exitFrom[2] -= kSeatDrop;
  doorPoint(vehicle, seat, ped.exitTo);
  ped.exitTo[1] -= kDoorDrop;
  ped.body.playOneShot(kExitFirst, kExitSecond, (seat & 1) != 0, false);
  const int anim = int(ped.body.model) * kAnimationsPerModel + kExitFirst;
  // Worked pace: a rate of 2048 gives r = 8, and 8 frames give n = 240, so ticks = 30 and e = 136.
  // A 4096 offset on one axis then moves 136 per tick, 4080 after 30 ticks; updateOccupant's final
  // snap to exitTo closes the gap.
  const int32_t r = (game.pedSprites.rate(anim) * 16) >> 12;
  const int32_t n = game.pedSprites.numFrames(anim) * 30;
  // A negative rate can make n / r round to 0: no pace then, as for rate 0.
  const int32_t ticks = (r != 0 && n >= r) ? n / r : 0;
  const int32_t e = ticks != 0 ? 4096 / ticks : 0;
  for (int i = 0; i < 3; ++i) {
    ped.exitStep[i] = int16_t((int64_t{e} * (int64_t{ped.exitTo[i]} - ped.exitFrom[i])) >> 12);
  }
  vehicle.openDoor(seat);
  if (dropDriverRecord) game.traffic.dropDriver(vehicle.id);
  vehicle.setToPhysics(true);
  return false;
}

// A seated ped is carried with the vehicle each tick. An exiting ped advances exitFrom by exitStep
// until the exit one-shot ends, then leaves the seat. If the vehicle is gone, the ped is put on
// the ground where it stands.
void Pedestrians::updateOccupant(Game& game, Ped& ped) {
  Vehicle* vehicle = vehicleById(game, ped.vehicle);
  if (!vehicle) {
    leaveSeat(ped);
    ped.body.placeOnGround(&game.collision);
    return;
  }
  auto followVehicle = [&] {
    vehicle->localToWorld(ped.exitFrom, ped.body.pos);
    ped.body.setHeading(int16_t(vehicle->heading()));
    for (int i = 0; i < 3; ++i) ped.body.vel[i] = vehicle->vel[i];
  };
  if (!ped.exiting) {
    followVehicle();
    return;
  }
  if (!ped.body.stepOneShot(&game.pedSprites)) {
    for (int i = 0; i < 3; ++i) ped.exitFrom[i] += ped.exitStep[i];
    followVehicle();
    return;
  }
  // Snaps to the exact door point, since the summed steps can fall short of it.
  for (int i = 0; i < 3; ++i) ped.exitFrom[i] = ped.exitTo[i];
  followVehicle();
  emptySlot(*vehicle, ped.seat, ped.key);
  leaveSeat(ped);
  ped.body.placeOnGround(&game.collision);
  vehicle->engineOn = 0;

  // Out of the car: the ped reacts to what made it leave, or runs off.
  if (ped.pendingFlee) {
    ped.pendingFlee = 0;
    react(game, ped, -1, ped.pendingFrom, ped.pendingSource, true);
  } else if (ped.policeLeftCar) {
    // A cop out of its pursuing car goes after the player, not away.
    ped.policeLeftCar = 0;
    clearFlight(ped);
  } else {
    ped.fleeing = 1;
    ped.fleeFree = 1;
    ped.fleeSource = vehicle->id;
    for (int i = 0; i < 3; ++i) ped.fleeFrom[i] = vehicle->pos[i];
  }
}

// Each ped seated in this vehicle is moved to its door with zero velocity and put on the ground. A
// vehicle id of 0 matches nothing. With kill set, non-puppets take damage equal to their health,
// and the death timer and sound follow only when takeDamage reports success.
void Pedestrians::releaseOccupants(Game& game, Vehicle& vehicle, bool kill) {
  for (Ped& ped : peds) {
    if (ped.vehicle != vehicle.id || vehicle.id == 0) continue;
    int32_t door[3];
    doorPoint(vehicle, ped.seat, door);
    vehicle.localToWorld(door, ped.body.pos);
    emptySlot(vehicle, ped.seat, ped.key);
    leaveSeat(ped);
    for (int32_t& v : ped.body.vel) v = 0;
    ped.body.placeOnGround(&game.collision);
    if (kill && !ped.puppet && ped.body.takeDamage(ped.body.health, false)) {
      ped.deathTicks = 0;
      TheSound().pedDeath(ped.body.pos, ped.voice, false);
    }
  }
}

// Removes the occupants from the list outright, freeing their slots, without placing them at a
// door.
void Pedestrians::discardOccupants(Vehicle& vehicle) {
  if (vehicle.id == 0) return;
  std::erase_if(peds, [&](const Ped& ped) {
    if (ped.vehicle != vehicle.id) return false;
    emptySlot(vehicle, ped.seat, ped.key);
    return true;
  });
}
