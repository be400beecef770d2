/*
 * Keeps the game's vehicles in step across the multiplayer roles. setRole switches between Off,
 * Host and Client, and clears the local world when the client role is entered or left. On a
 * client, published vehicle ids map to local ids in vehicleIds_. Snapshots from setVehicle queue
 * per local vehicle in samples_, and advanceVehicles plays them back each frame through
 * advanceOne. A host accepts motion only for vehicles a remote player's puppet drives, while a
 * client also applies the host's colour, health and destruction. Seating and adoption let the
 * local player sit in a vehicle and let a vehicle the client made stand in for a host vehicle,
 * folding any earlier copy into it.
 */
#include "plugins/multiplayerworld.h"

#include <algorithm>
#include <cmath>

#include "effects/skidmarks.h"
#include "engine/os_sdl.h"
#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/plugins.h"

namespace {

// Occupant slot value that marks the local player's seat; -1 is an empty slot and any other value
// is a ped key.
constexpr int32_t kPlayerMarker = -2;
// Squared distance that setVehicle compares against: a snapshot farther than this from the current
// pose snaps the vehicle there instead of blending.
constexpr float kTeleportDistanceSq = 10000.0f;  // 100 units
// Added to a snapshot time that is not after the last queued one, so sample times in a queue keep
// rising.
constexpr double kSameTimeStep = 0.000001;

// Linear scan for the list index of a local vehicle id; id 0 and unknown ids both give -1.
int indexOf(const Game& game, uint32_t id) {
  if (id == 0) return -1;
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    if (game.vehicles[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void toFixed(const float* units, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = GameplayApi_Fixed(units[i]);
}

// Rounds to the nearest fixed-point value at 4096 per unit, so 1.5 units gives 6144.
int32_t fixedFromDouble(double units) { return static_cast<int32_t>(std::llround(4096.0 * units)); }

// Rejects snapshots with a bad position, velocity, colour, health, model index or orientation. The
// orientation must be finite with a squared length in 0.5..1.5: a unit quaternion passes, while a
// zero or badly scaled one does not.
bool vehicleRecordOk(const Game& game, const ZoqWorldVehicle& r) {
  if (!GameplayApi_PositionOk(r.position) || !GameplayApi_VelocityOk(r.velocity)) return false;
  if (r.colour > 26 || r.health > 255) return false;
  if (r.model < 0 || r.model >= static_cast<int>(game.vehicleInfos.size())) return false;
  if (!std::all_of(std::begin(r.orientation), std::end(r.orientation), [](float q) { return std::isfinite(q); }))
    return false;
  float lengthSq = 0;
  for (float q : r.orientation) lengthSq += q * q;
  return lengthSq >= 0.5f && lengthSq <= 1.5f;
}

// Ends any entry in progress by resetting the task and aiming it at no vehicle.
void cancelEntry(Game& game) {
  game.task = PlayerTask{};
  game.task.vehicle = -1;
}

// True while the player, not yet seated, has a task aimed at the vehicle at this index.
bool entering(const Game& game, int index) {
  return game.playerVehicle < 0 && game.task.state != PlayerTask::TaskNone && game.task.vehicle == index;
}

// The ped loses its seat and shows again where it is.
void unseat(Pedestrians::Ped& ped) {
  ped.vehicle = 0;
  ped.seat = -1;
  ped.driveVehicle = 0;
  ped.body.seated = 0;
  ped.body.hidden = 0;
}

// Empties every slot, the player marker included, so no slot still names a ped once the vehicle is
// removed.
void clearSlots(Vehicle& vehicle) { std::fill(std::begin(vehicle.occupants), std::end(vehicle.occupants), -1); }

}  // namespace

// Ped keys are non-negative, so empty slots and the player marker are never remote players.
bool MultiplayerWorld::isRemotePlayer(const Game& game, int32_t pedKey) {
  if (pedKey < 0) return false;
  const Pedestrians::Ped* ped = game.peds.find(static_cast<uint32_t>(pedKey));
  return ped && ped->puppet && !ped->remote;
}

// ---------------------------------------------------------------------------
// Roles

void MultiplayerWorld::clearQueues() {
  // Runs on each role change, because mappings, samples, copies, views and queued records from one
  // role mean nothing in the next; the interest cache is reset so that it rebuilds.
  vehicleIds_.clear();
  samples_.clear();
  worldPeds_.clear();
  explosions_.clear();
  skids_.clear();
  chains_.clear();
  views_.clear();
  interest_ = InterestCache{};
}

// The player's -2 markers go, he stands at the door of his seat and sits
// nowhere.
void MultiplayerWorld::putPlayerOut(Game& game, Vehicle& vehicle, int seat) {
  // Only the player's markers are cleared; other riders keep their seats.
  for (int32_t& slot : vehicle.occupants) {
    if (slot == kPlayerMarker) slot = -1;
  }
  // The door point comes in vehicle-local coordinates and becomes the world position the player
  // stands at.
  int32_t door[3] = {};
  vehicle.doorSpawnPoint(seat, door);
  vehicle.localToWorld(door, game.player.pos);
  clearVehicleState(game);
}

// Leaves occupant slots alone; callers clear the marker themselves when it matters.
void MultiplayerWorld::clearVehicleState(Game& game) {
  game.playerVehicle = -1;
  game.playerSeat = 0;
  game.player.seated = 0;
  game.player.atVehicle = 0;
  cancelEntry(game);
}

// Entering or leaving the client role: the world of one side is not the
// other's, so AI peds, copies and (entering) every vehicle go.
void MultiplayerWorld::leaveClientWorld(Game& game, int oldRole, int newRole) {
  game.carGens.reset();
  // The player leaves any seat before vehicles go, so playerVehicle never names a removed index.
  if (game.playerVehicle >= 0) {
    putPlayerOut(game, game.vehicles[static_cast<size_t>(game.playerVehicle)], game.playerSeat);
  } else {
    cancelEntry(game);
  }
  std::vector<Pedestrians::Ped>& peds = game.peds.peds;
  // Every ped other than a remote player's puppet is about to go, so its key is first cleared from
  // every vehicle's slots.
  for (const Pedestrians::Ped& ped : peds) {
    if (ped.puppet && !ped.remote) continue;
    for (Vehicle& v : game.vehicles) {
      for (int32_t& slot : v.occupants) {
        if (slot == static_cast<int32_t>(ped.key)) slot = -1;
      }
    }
  }
  std::erase_if(peds, [](const Pedestrians::Ped& ped) { return !(ped.puppet && !ped.remote); });
  // Walks backwards so that removing the car at i leaves the indices still to visit unchanged.
  // When leaving the client role, vehicles with no published id (the client's own) stay. When
  // entering it, every vehicle goes.
  for (int i = static_cast<int>(game.vehicles.size()) - 1; i >= 0; --i) {
    Vehicle& v = game.vehicles[static_cast<size_t>(i)];
    if (oldRole == Client && newRole != Client && remoteIdOf(v.id) == 0) continue;
    // Surviving puppets riding this vehicle are unseated, so none keeps the id of a removed car.
    for (Pedestrians::Ped& ped : peds) {
      if (ped.vehicle == v.id) unseat(ped);
    }
    clearSlots(v);
    game.removeCar(i);
  }
}

bool MultiplayerWorld::setRole(Game& game, int newRole) {
  // Roles outside Off..Client are refused; asking for the current role again succeeds and changes
  // nothing.
  if (newRole < Off || newRole > Client) return false;
  if (newRole == role) return true;
  // Only a change into or out of Client rebuilds the world; a switch between Off and Host keeps
  // it.
  if (role == Client || newRole == Client) leaveClientWorld(game, role, newRole);
  game.pickups.reset();
  game.pickups.multiplayer = newRole != Off;
  // Must run after leaveClientWorld, which still reads vehicleIds_ to tell the client's own
  // vehicles from copies of host vehicles.
  clearQueues();
  TheSkidmarks().setShared(newRole != Off);
  // Only a host keeps additional sector areas, so every other role drops them.
  if (newRole != Host) game.sectors.setAdditionalAreas({});
  // On going Off, a player in any seat but the driver's is put out at its door; a driver stays in.
  if (newRole == Off && game.playerVehicle >= 0 && game.playerSeat != 0)
    putPlayerOut(game, game.vehicles[static_cast<size_t>(game.playerVehicle)], game.playerSeat);
  role = static_cast<Role>(newRole);
  return true;
}

// ---------------------------------------------------------------------------
// Identity

bool MultiplayerWorld::simulatesVehicle(Game& game, int index) {
  // The player's own car is simulated here only while he drives it. Off simulates every vehicle
  // and Client none. A host simulates all except vehicles that have samples and a remote player in
  // the driver's slot.
  if (index < 0 || index >= static_cast<int>(game.vehicles.size())) return false;
  if (index == game.playerVehicle) return game.playerSeat == 0;
  if (role == Off) return true;
  if (role == Client) return false;
  const Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  return !(samples_.contains(v.id) && isRemotePlayer(game, v.occupants[0]));
}

// On a client the published id goes through vehicleIds_; otherwise published and local ids are the
// same. Either way the result is 0 unless the vehicle still exists.
uint32_t MultiplayerWorld::vehicleHandle(const Game& game, uint32_t id) const {
  if (id == 0) return 0;
  uint32_t local = id;
  if (role == Client) {
    const auto it = vehicleIds_.find(id);
    local = it == vehicleIds_.end() ? 0 : it->second;
  }
  return indexOf(game, local) >= 0 ? local : 0;
}

// Reverse lookup by linear scan over the map; gives 0 when the local vehicle has no published id.
uint32_t MultiplayerWorld::remoteIdOf(uint32_t localId) const {
  for (const auto& [remote, local] : vehicleIds_) {
    if (local == localId) return remote;
  }
  return 0;
}

uint32_t MultiplayerWorld::vehicleId(const Game& game, uint32_t localId) const {
  if (indexOf(game, localId) < 0) return 0;
  return role == Client ? remoteIdOf(localId) : localId;
}

// Returns false for a vehicle with no published id, such as a client's unadopted vehicle, though
// *out is still filled.
bool MultiplayerWorld::getVehicle(const Game& game, int index, ZoqWorldVehicle* out) const {
  if (!GameplayApi_RecordOk(out, sizeof(ZoqWorldVehicle))) return false;
  if (index < 0 || index >= static_cast<int>(game.vehicles.size())) return false;
  const Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  ZoqWorldVehicle r{};
  r.size = sizeof r;
  r.id = vehicleId(game, v.id);
  r.model = v.model;
  r.colour = static_cast<uint32_t>(v.colour);
  r.health = v.health;
  // Flag bits: 1 dead, 2 engine on, 0x100 siren, plus the destruction state's bits above 0x1FF.
  // applyClientState reads the same layout.
  r.flags = (v.dead ? 1u : 0u) | (v.engineOn ? 2u : 0u) | (v.sirenOn ? 0x100u : 0u) | (v.destructionState() & ~0x1FFu);
  GameplayApi_ToUnits(v.pos, r.position);
  std::copy_n(v.quat, 4, r.orientation);
  GameplayApi_ToUnits(v.vel, r.velocity);
  *out = r;
  return r.id != 0;
}

// ---------------------------------------------------------------------------
// Snapshots

bool MultiplayerWorld::setVehicle(Game& game, const ZoqWorldVehicle* rec, double time) {
  // Only Host and Client take snapshots. The record is copied once, so every check and use below
  // sees the same values.
  if (!GameplayApi_RecordOk(rec, sizeof(ZoqWorldVehicle)) || rec->id == 0 || role == Off) return false;
  const ZoqWorldVehicle r = *rec;
  if (!vehicleRecordOk(game, r)) return false;

  int32_t position[3], velocity[3];
  toFixed(r.position, position);
  toFixed(r.velocity, velocity);
  int index = indexOf(game, vehicleHandle(game, r.id));
  bool created = false;
  // An unknown id creates a vehicle only on a client, and only while fewer than kMaxVehicleIds are
  // mapped and the character hook does not refuse. A host never spawns from a snapshot.
  if (index < 0) {
    if (role != Client || vehicleIds_.size() > kMaxVehicleIds - 1 || Plugins_RefuseInCharacterHook("mp_set_vehicle"))
      return false;
    index = game.spawnCar(r.model, position, 0, static_cast<int>(r.colour));
    if (index < 0) return false;
    vehicleIds_[r.id] = game.vehicles[static_cast<size_t>(index)].id;
    created = true;
  }
  Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  // A mapped vehicle whose model differs from the record is left untouched.
  if (v.model != r.model) return false;
  // A host takes motion only for a vehicle a remote player drives: no client
  // may move the host's other vehicles.
  if (role == Host && !isRemotePlayer(game, v.occupants[0])) return false;
  game.traffic.dropDriver(v.id);

  // A client simulates the car its player drives itself, so samples for it are dropped rather than
  // queued.
  const bool ownCar = index == game.playerVehicle && game.playerSeat == 0;
  if (role == Client && ownCar) {
    samples_.erase(v.id);
  } else {
    // A negative time means now, taken from the accurate clock.
    if (time < 0) time = OS_TimeAccurate();
    std::deque<Sample>& queue = samples_[v.id];
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const float d = r.position[i] - GameplayApi_Units(v.pos[i]);
      d2 += d * d;
    }
    // A new vehicle, or one more than 100 units away, is placed at once and its old samples are
    // dropped. For example, an x difference of 120 units gives d2 = 14400, which is over 10000, so
    // the vehicle snaps.
    if (created || d2 > kTeleportDistanceSq) {
      v.setPose(position, r.orientation, velocity);
      queue.clear();
    }
    // A repeated time of 5.0 behind a queued 5.0 becomes 5.000001.
    if (!queue.empty() && time <= queue.back().time) time = queue.back().time + kSameTimeStep;
    Sample s;
    s.time = time;
    std::copy_n(r.position, 3, s.position);
    std::copy_n(r.velocity, 3, s.velocity);
    std::copy_n(r.orientation, 4, s.orientation);
    // The queue keeps at most kMaxSamples, dropping the oldest first.
    queue.push_back(s);
    while (queue.size() > kMaxSamples) queue.pop_front();
  }
  // A host takes only the motion; everything else about the vehicle it decides itself.
  if (role == Host) return true;
  applyClientState(game, v, r);
  return true;
}

// What only the host decides about a vehicle.
void MultiplayerWorld::applyClientState(Game& game, Vehicle& v, const ZoqWorldVehicle& r) {
  v.playerUsed = 1;
  v.colour = static_cast<int32_t>(r.colour);
  v.engineOn = (r.flags & 2) ? 1 : 0;
  v.sirenOn = (r.flags & 0x100) ? 1 : 0;
  v.setReplicatedHealth(static_cast<int>(r.health), (r.flags & 1) != 0);
  v.setReplicatedDestruction(r.flags, game.carModel(v.model));
  // The index comes from v's place in the vehicle list, so v must be an element of that list.
  const int index = static_cast<int>(&v - game.vehicles.data());
  // Only for the player's own vehicle: a destroyed vehicle kills the player, and the player's
  // position follows the vehicle.
  if (index != game.playerVehicle) return;
  if (v.dead && !game.player.dead) game.damagePlayer(255);
  if (index == game.playerVehicle) std::copy_n(v.pos, 3, game.player.pos);
}

void MultiplayerWorld::advanceVehicles(Game& game, double now) {
  // One sorted look-up table for the pass instead of a scan per vehicle.
  std::vector<std::pair<uint32_t, int>> byId;
  // Built only when samples exist; with none, the loop below does nothing.
  if (!samples_.empty()) {
    byId.reserve(game.vehicles.size());
    for (size_t i = 0; i < game.vehicles.size(); ++i) byId.emplace_back(game.vehicles[i].id, static_cast<int>(i));
    std::sort(byId.begin(), byId.end());
  }
  for (auto it = samples_.begin(); it != samples_.end();) {
    // Pairs compare by id first, then by index, so searching with index -1 lands on the entry for
    // that id.
    const auto found = std::lower_bound(byId.begin(), byId.end(), std::pair<uint32_t, int>{it->first, -1});
    const int index = found != byId.end() && found->first == it->first ? found->second : -1;
    // Queues go for vehicles that no longer exist or that the player now drives.
    if (index < 0 || (index == game.playerVehicle && game.playerSeat == 0)) {
      it = samples_.erase(it);
      continue;
    }
    Vehicle& v = game.vehicles[static_cast<size_t>(index)];
    double target = now;
    // A client plays each queue kInterpolationDelay (0.12 s) behind now, so that a later sample is
    // usually there to blend toward. A host plays at now, and only for vehicles a remote player
    // drives.
    if (role == Client) {
      target = now - kInterpolationDelay;
    } else if (role != Host || !isRemotePlayer(game, v.occupants[0])) {
      it = samples_.erase(it);
      continue;
    }
    advanceOne(game, v, it->second, target);
    ++it;
  }
  // A passenger's position is copied from his vehicle after it has moved.
  if (game.playerVehicle >= 0 && game.playerSeat != 0)
    std::copy_n(game.vehicles[static_cast<size_t>(game.playerVehicle)].pos, 3, game.player.pos);
}

// Drops leading samples while the second one is already due, always keeping two. Then a is the
// last sample at or before target and b the first at or after it. With times 1.0, 1.1 and 1.2 and
// target 1.05, nothing is dropped, a = 0, b = 1 and f = 0.5.
void MultiplayerWorld::advanceOne(Game&, Vehicle& v, std::deque<Sample>& q, double target) {
  while (q.size() >= 3 && target >= q[1].time) q.pop_front();
  size_t a = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i].time <= target) a = i;
  }
  size_t b = q.size() - 1;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i].time >= target) {
      b = i;
      break;
    }
  }
  const Sample& A = q[a];
  const Sample& B = q[b];
  // Past the last sample, a = b, so f is 0 and the pose is B's.
  const double f = B.time > A.time ? std::clamp((target - A.time) / (B.time - A.time), 0.0, 1.0) : 0.0;

  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += double(A.orientation[i]) * B.orientation[i];
  // Flips B when the dot product is negative, so the component-wise blend takes the shorter way
  // between the two orientations.
  const double sign = dot < 0 ? -1.0 : 1.0;
  float quat[4];
  for (int i = 0; i < 4; ++i)
    quat[i] = static_cast<float>(A.orientation[i] + (sign * B.orientation[i] - A.orientation[i]) * f);

  // Beyond B, position runs on along B's velocity for at most kMaxExtrapolation (0.15 s); before
  // B, e is 0.
  const double e = std::clamp(target - B.time, 0.0, kMaxExtrapolation);
  int32_t position[3], velocity[3];
  for (int i = 0; i < 3; ++i) {
    position[i] = fixedFromDouble(A.position[i] + (double(B.position[i]) - A.position[i]) * f + e * B.velocity[i]);
    velocity[i] = fixedFromDouble(A.velocity[i] + (double(B.velocity[i]) - A.velocity[i]) * f);
  }
  v.setPose(position, quat, velocity);
}

// ---------------------------------------------------------------------------
// Removal, seats and adoption

bool MultiplayerWorld::removeVehicle(Game& game, uint32_t id) {
  // Only a client removes by published id. A vehicle that is unknown or already gone just loses
  // its mapping and counts as removed.
  if (role != Client) return false;
  const int index = indexOf(game, vehicleHandle(game, id));
  if (index < 0) {
    vehicleIds_.erase(id);
    return true;
  }
  Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  samples_.erase(v.id);
  // The player is put out, or his entry cancelled, before the car goes, so neither playerVehicle
  // nor the task names a removed index.
  if (index == game.playerVehicle) {
    putPlayerOut(game, v, game.playerSeat);
  } else if (entering(game, index)) {
    clearVehicleState(game);
  }
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.vehicle == v.id) unseat(ped);
  }
  clearSlots(v);
  // If the game refuses to remove the car, its mapping stays.
  if (!game.removeCar(index)) return false;
  vehicleIds_.erase(id);
  return true;
}

bool MultiplayerWorld::setPlayerSeat(Game& game, uint32_t localId, int seat) {
  // Local id 0 takes the player out: at his seat's door when seated, otherwise by a plain state
  // reset.
  if (localId == 0) {
    if (game.playerVehicle >= 0) {
      putPlayerOut(game, game.vehicles[static_cast<size_t>(game.playerVehicle)], game.playerSeat);
    } else {
      clearVehicleState(game);
    }
    return true;
  }
  const int index = indexOf(game, localId);
  if (index < 0) return false;
  Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  // The seat must be in 0..3 and below the vehicle's seat count; a dead vehicle takes no one.
  if (seat < 0 || seat >= v.seatCount || seat > 3 || v.dead) return false;
  // A seat held by a ped is refused, while one already marked for the player may be taken again.
  if (v.occupants[seat] != -1 && v.occupants[seat] != kPlayerMarker) return false;

  const int before = game.playerVehicle;
  // The previous vehicle's markers go first, so it no longer holds a seat for him.
  if (before >= 0) {
    for (int32_t& slot : game.vehicles[static_cast<size_t>(before)].occupants) {
      if (slot == kPlayerMarker) slot = -1;
    }
  }
  cancelEntry(game);
  game.playerVehicle = index;
  game.playerSeat = seat;
  game.player.seated = 1;
  game.player.atVehicle = 0;
  v.occupants[seat] = kPlayerMarker;
  v.playerUsed = 1;
  std::copy_n(v.pos, 3, game.player.pos);
  // The camera is reset only when the vehicle changes, not on a seat change within it.
  if (before != index) game.carCam.setBehind(v);
  return true;
}

// The copy C of a host vehicle hands its riders to the adopted vehicle and
// goes.
bool MultiplayerWorld::mergeCopy(Game& game, int copyIndex, uint32_t localId) {
  // Each rider of the copy moves to the same seat of the adopted vehicle when that seat is in 0..3
  // and free; the others are unseated. Peds heading for the copy are redirected to the adopted
  // vehicle.
  const uint32_t copyId = game.vehicles[static_cast<size_t>(copyIndex)].id;
  Vehicle& adopted = game.vehicles[static_cast<size_t>(indexOf(game, localId))];
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.driveVehicle == copyId) ped.driveVehicle = localId;
    if (ped.vehicle != copyId) continue;
    const int s = ped.seat;
    if (s >= 0 && s <= 3 && adopted.occupants[s] == -1) {
      adopted.occupants[s] = static_cast<int32_t>(ped.key);
      ped.vehicle = localId;
      adopted.seatOffset(s, ped.exitFrom);
    } else {
      unseat(ped);
    }
  }
  // The player follows into the same seat; if that fails, he is put out at the copy's door.
  if (copyIndex == game.playerVehicle) {
    const int seat = game.playerSeat;
    if (!setPlayerSeat(game, localId, seat))
      putPlayerOut(game, game.vehicles[static_cast<size_t>(copyIndex)], seat);
  } else if (entering(game, copyIndex)) {
    // An entry in progress is retargeted at the adopted vehicle's index.
    game.task.vehicle = indexOf(game, localId);
  }
  const int index = indexOf(game, copyId);
  // Slots are emptied first, so no ped key survives in the removed copy.
  clearSlots(game.vehicles[static_cast<size_t>(index)]);
  return game.removeCar(index);
}

bool MultiplayerWorld::adoptVehicle(Game& game, uint32_t localId, uint32_t remoteId) {
  // Only on a client, for an existing local vehicle and a non-zero remote id.
  if (localId == 0 || indexOf(game, localId) < 0 || role != Client || remoteId == 0) return false;
  const uint32_t owner = remoteIdOf(localId);
  // A vehicle already standing for a different host vehicle cannot be adopted again; adopting the
  // same pair again succeeds.
  if (owner != 0 && owner != remoteId) return false;
  const auto mapped = vehicleIds_.find(remoteId);
  // A new mapping needs room under kMaxVehicleIds.
  if (mapped == vehicleIds_.end() && vehicleIds_.size() >= kMaxVehicleIds) return false;
  // When the remote id already maps to another local vehicle, that copy loses its samples and is
  // merged into this one; a failed merge rejects the adoption.
  if (mapped != vehicleIds_.end() && mapped->second != localId) {
    const int copy = indexOf(game, mapped->second);
    if (copy >= 0) {
      samples_.erase(mapped->second);
      if (!mergeCopy(game, copy, localId)) return false;
    }
  }
  vehicleIds_[remoteId] = localId;
  // The index is looked up again after the copy's removal rather than reused.
  game.vehicles[static_cast<size_t>(indexOf(game, localId))].playerUsed = 1;
  return true;
}
