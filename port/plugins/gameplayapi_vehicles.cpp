// The player and vehicle slots of the host table.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/plugins.h"

namespace {

// Colours 0 through 26 are accepted by setVehicleColour.
constexpr int kMaxColour = 26;
// Doors 0 through 3; the value indexes hasDoor and debris.
constexpr int kMaxDoor = 3;
// The steer and motion fields of a visual record must lie within ±65536.
constexpr int kVisualMotionLimit = 0x10000;
// Vehicles that plug-ins spawn themselves, as many as the copies of a host's
// vehicles that a client keeps (MultiplayerWorld::kMaxVehicleIds).
constexpr size_t kMaxPluginVehicles = 1024;

void toUnits(const int32_t* fixed, float* out) { GameplayApi_ToUnits(fixed, out); }

// Each axis is rounded half away from zero, the same as spawn_puppet. set_pos instead truncates.
void toFixed(const float* in, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = GameplayApi_Fixed(in[i]);
}

// Any finite heading is accepted; GameplayApi_Angle wraps it into the 16-bit range.
bool headingOk(float degrees) { return std::isfinite(degrees); }

bool taskRunning(const Game& game) { return game.task.state != PlayerTask::TaskNone; }

// The vehicle that the player's enter or exit task works on, -1 none.
int taskVehicle(const Game& game) { return taskRunning(game) ? game.task.vehicle : -1; }

// Only a negative index gives null. Callers pass GameplayApi_VehicleIndex, whose -1 for an unknown
// id becomes null here.
Vehicle* vehicleAt(int index) {
  Game& game = TheGame();
  return index >= 0 ? &game.vehicles[static_cast<size_t>(index)] : nullptr;
}

// A slot that moves a vehicle by hand takes it from its traffic driver.
void dropDriver(const Vehicle& vehicle) { TheGame().traffic.dropDriver(vehicle.id); }

// Entering and leaving vehicles are refused until the ped animation table has entries.
bool pedSpritesLoaded(const Game& game) { return !game.pedSprites.animTable.empty(); }

// --- Player -------------------------------------------------------------------

void h_get_pos(float* xyz) {
  // A null out pointer is skipped.
  if (xyz) toUnits(TheGame().player.pos, xyz);
}

void h_set_pos(const float* xyz) {
  // A refused position changes nothing and reports nothing, since the slot returns void.
  if (!GameplayApi_PositionOk(xyz)) return;
  Game& game = TheGame();
  for (int i = 0; i < 3; ++i) {
    // Truncates toward zero: 0.0003 units becomes 1 and -0.0003 becomes -1. Velocity is zeroed so
    // the player arrives standing still.
    game.player.pos[i] = GameplayApi_FixedTruncated(xyz[i]);
    game.player.vel[i] = 0;
  }
  // The ped camera is reset only after the new position is in place, so it starts from there.
  game.pedCam.reset(game.player.pos, game.player.heading());
}

float h_heading() { return GameplayApi_Degrees(TheGame().player.heading()); }

// In a vehicle, the position, velocity, heading and id are the vehicle's, with flag 2 set. Flag 1
// marks death and flag 4 a running enter or exit task.
int playerState(ZoqPlayerState* out) {
  const Game& game = TheGame();
  ZoqPlayerState s{};
  if (game.playerVehicle >= 0) {
    const Vehicle& v = game.vehicles[static_cast<size_t>(game.playerVehicle)];
    toUnits(v.pos, s.position);
    toUnits(v.vel, s.velocity);
    s.heading = GameplayApi_Degrees(static_cast<int16_t>(v.heading()));
    s.vehicle = v.id;
    s.flags |= 2;
  } else {
    toUnits(game.player.pos, s.position);
    toUnits(game.player.vel, s.velocity);
    s.heading = GameplayApi_Degrees(game.player.heading());
  }
  s.model = game.player.model;
  s.look1 = game.player.colour0;
  s.look2 = game.player.colour1;
  if (game.player.dead) s.flags |= 1;
  if (taskRunning(game)) s.flags |= 4;
  // Only ZOQ_PLAYER_STATE_MIN bytes reach the plug-in, whatever its record's size.
  return GameplayApi_FillRecord(out, &s, ZOQ_PLAYER_STATE_MIN) ? 1 : 0;
}

int setPlayerHeading(float degrees) {
  Game& game = TheGame();
  // Turning is refused while dead, in a vehicle, or during an enter or exit task.
  if (!std::isfinite(degrees) || game.player.dead || game.playerVehicle >= 0 || taskRunning(game)) return 0;
  game.player.setHeading(GameplayApi_Angle(degrees));
  return 1;
}

int setPlayerLook(int model, int look1, int look2) {
  Game& game = TheGame();
  if (game.player.dead || taskRunning(game) || (model != 0 && model != 1)) return 0;
  const int looks = game.pedSprites.appearanceCount();
  if (look1 < 0 || look2 < 0 || look1 >= looks || look2 >= looks) return 0;
  // A model whose sprite entry reports no frames is refused, so the player never takes a look that
  // cannot be drawn.
  if (game.pedSprites.numFrames(PedSprites::kPerModel * model) <= 0) return 0;
  game.player.model = static_cast<uint32_t>(model);
  game.player.colour0 = static_cast<uint32_t>(look1);
  game.player.colour1 = static_cast<uint32_t>(look2);
  return 1;
}

// Always returns 1, and any null pointer is skipped. Gait is capped at 3 and reads 0 in a vehicle;
// firing counts only on foot.
int playerCondition(int* health, int* armour, int* gait, int* firing) {
  const Game& game = TheGame();
  const bool onFoot = game.playerVehicle < 0;
  if (health) *health = game.player.health;
  if (armour) *armour = game.player.armour;
  if (gait) *gait = onFoot ? std::min<int>(game.player.gait, 3) : 0;
  if (firing) *firing = onFoot && game.targeting.fireHeld ? 1 : 0;
  return 1;
}

int damagePlayer(int amount) { return TheGame().damagePlayer(amount) ? 1 : 0; }

int playerSeat() {
  const Game& game = TheGame();
  return game.playerVehicle < 0 ? -1 : game.playerSeat;
}

// Returns 0, and leaves seat alone, when no task runs or the task's index is outside the vehicle
// list.
uint32_t playerEntry(int* seat) {
  const Game& game = TheGame();
  const int index = taskVehicle(game);
  if (index < 0 || index >= static_cast<int>(game.vehicles.size())) return 0;
  if (seat) *seat = game.task.seat;
  return game.vehicles[static_cast<size_t>(index)].id;
}

int enterVehicle(uint32_t id) {
  Game& game = TheGame();
  const int index = GameplayApi_VehicleIndex(id);
  if (index < 0 || game.playerVehicle >= 0 || game.player.dead || taskRunning(game) || !pedSpritesLoaded(game))
    return 0;
  // startEnter may decline, so the result is whether a task is running afterwards.
  game.startEnter(index);
  return taskRunning(game) ? 1 : 0;
}

int exitVehicle() {
  Game& game = TheGame();
  if (game.playerVehicle < 0 || game.player.dead || taskRunning(game) || !pedSpritesLoaded(game)) return 0;
  // As in enterVehicle, success is read from whether the task started.
  game.startExit();
  return taskRunning(game) ? 1 : 0;
}

// The vehicles that spawn_vehicle and spawn_vehicle_at made and that are
// still there.
size_t pluginVehicleCount(const Game& game) {
  // Counted by a full pass over the vehicles, so vehicles that have since been removed no longer
  // count toward the cap.
  return size_t(std::count_if(game.vehicles.begin(), game.vehicles.end(),
                              [](const Vehicle& v) { return v.pluginMade != 0; }));
}

// Game::spawnCar for the slot named, refused once the plug-ins' vehicles
// reach their cap; the new vehicle's index or -1.
int spawnForPlugin(const char* slot, int model, const int32_t* point, int16_t heading, int colour) {
  Game& game = TheGame();
  if (Plugins_RefuseAtLimit(slot, pluginVehicleCount(game), kMaxPluginVehicles)) return -1;
  // pluginMade is set only when the spawn succeeds, so a failed spawn uses none of the cap.
  const int index = game.spawnCar(model, point, heading, colour);
  if (index >= 0) game.vehicles[static_cast<size_t>(index)].pluginMade = 1;
  return index;
}

// --- Vehicle models -----------------------------------------------------------

bool modelOk(int model) { return model >= 0 && model < static_cast<int>(TheGame().vehicleInfos.size()); }

// Counts vehicle models, not vehicles in the world.
int vehicleCount() { return static_cast<int>(TheGame().vehicleInfos.size()); }

// The plug-in keeps the pointer until its next call.
std::string g_vehName;

// Returns a pointer into one shared string that the next call overwrites. For example,
// "truck.vehicle" becomes "Truck"; the cut is at the last ".vehicle" and drops what follows it.
const char* vehicleName(int model) {
  if (!modelOk(model)) return nullptr;
  g_vehName = TheGame().vehicleInfos[static_cast<size_t>(model)].name();
  if (const size_t cut = g_vehName.rfind(".vehicle"); cut != std::string::npos) g_vehName.resize(cut);
  if (!g_vehName.empty()) g_vehName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(g_vehName[0])));
  return g_vehName.c_str();
}

// Only models of kind 0 or 1 can be spawned by plug-ins.
int vehicleSpawnable(int model) {
  return modelOk(model) && TheGame().vehicleInfos[static_cast<size_t>(model)].kind <= 1 ? 1 : 0;
}

// `distance` whole units along the unit vector `axis` (4.12) from `from`.
void ahead(const int32_t* from, const int16_t* axis, int distance, int32_t* out) {
  // Axis components are 4.12, so a unit component of 4096 times 10 gives 40960, which is 10 whole
  // units in 20.12.
  for (int i = 0; i < 3; ++i) out[i] = from[i] + axis[i] * distance;
}

int spawnVehicle(int model) {
  Game& game = TheGame();
  // Refused inside a character hook or for a model that cannot be spawned.
  if (Plugins_RefuseInCharacterHook("spawn_vehicle") || !vehicleSpawnable(model)) return 0;
  int32_t point[3];
  int16_t heading;
  if (game.playerVehicle >= 0) {
    const Vehicle& v = game.vehicles[static_cast<size_t>(game.playerVehicle)];
    // Ten units along the vehicle's orientation row that starts at orient[3]; on foot, the point
    // is six units along the player's facing.
    ahead(v.pos, &v.orient[3], 10, point);
    heading = static_cast<int16_t>(v.heading());
  } else {
    ahead(game.player.pos, game.player.facing, 6, point);
    heading = game.player.heading();
  }
  // Colour -1 is passed to spawnCar. This slot returns 1 or 0, not the new vehicle's id.
  return spawnForPlugin("spawn_vehicle", model, point, heading, -1) >= 0 ? 1 : 0;
}

// --- World vehicles -----------------------------------------------------------

int worldVehicleCount() { return static_cast<int>(TheGame().vehicles.size()); }

uint32_t worldVehicleId(int index) {
  const Game& game = TheGame();
  // An out-of-range index gives id 0.
  if (index < 0 || index >= static_cast<int>(game.vehicles.size())) return 0;
  return game.vehicles[static_cast<size_t>(index)].id;
}

int getVehicle(uint32_t id, ZoqVehicleState* out) {
  const int index = GameplayApi_VehicleIndex(id);
  if (index < 0) return 0;
  const Game& game = TheGame();
  const Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  ZoqVehicleState s{};
  s.id = v.id;
  s.model = static_cast<uint32_t>(v.model);
  toUnits(v.pos, s.position);
  toUnits(v.vel, s.velocity);
  s.heading = GameplayApi_Degrees(static_cast<int16_t>(v.heading()));
  s.health = v.health;
  s.colour = v.colour;
  // Bits: 1 dead, 2 engine on, 4 kept, 8 bike, 16 the player's vehicle, 32 on physics.
  s.flags = (v.dead ? 1u : 0u) | (v.engineOn ? 2u : 0u) | (v.playerUsed ? 4u : 0u) | (v.isBike ? 8u : 0u) |
            (index == game.playerVehicle ? 16u : 0u) | (v.physics ? 32u : 0u);
  return GameplayApi_FillRecord(out, &s, ZOQ_VEHICLE_STATE_MIN) ? 1 : 0;
}

// Each null out pointer is skipped. The orientation is the stored quaternion, copied as four
// floats without conversion.
int vehiclePose(uint32_t id, float* pos, float* orientation, float* vel) {
  Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  if (!v) return 0;
  if (pos) toUnits(v->pos, pos);
  if (orientation) std::copy_n(v->quat, 4, orientation);
  if (vel) toUnits(v->vel, vel);
  return 1;
}

int vehicleSeatCount(uint32_t id) {
  const Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  // 0 for an id that names no vehicle.
  return v ? v->seatCount : 0;
}

uint32_t spawnVehicleAt(int model, const float* pos, float heading, int colour) {
  if (Plugins_RefuseInCharacterHook("spawn_vehicle_at") || !GameplayApi_PositionOk(pos) || !headingOk(heading))
    return 0;
  int32_t point[3];
  toFixed(pos, point);
  const int index = spawnForPlugin("spawn_vehicle_at", model, point, GameplayApi_Angle(heading), colour);
  // Returns the new vehicle's id, or 0 when it is refused or the spawn fails. Colour goes to
  // spawnCar as given.
  return index >= 0 ? TheGame().vehicles[static_cast<size_t>(index)].id : 0;
}

int removeVehicle(uint32_t id) {
  if (Plugins_RefuseInCharacterHook("remove_vehicle")) return 0;
  // An unknown id reaches removeCar as -1, and removeCar's result decides the return.
  return TheGame().removeCar(GameplayApi_VehicleIndex(id)) ? 1 : 0;
}

int setVehicleTransform(uint32_t id, const float* pos, float heading) {
  Game& game = TheGame();
  const int index = GameplayApi_VehicleIndex(id);
  // Refused while the player's enter or exit task works on this vehicle.
  if (index < 0 || !GameplayApi_PositionOk(pos) || !headingOk(heading) || index == taskVehicle(game)) return 0;
  Vehicle& v = game.vehicles[static_cast<size_t>(index)];
  dropDriver(v);
  int32_t point[3];
  toFixed(pos, point);
  v.teleport(point, GameplayApi_Angle(heading));
  // When the player is driving this vehicle, the player's position and heading follow it and the
  // car camera is placed behind it.
  if (index == game.playerVehicle) {
    std::copy_n(v.pos, 3, game.player.pos);
    game.player.setHeading(static_cast<int16_t>(v.heading()));
    game.carCam.setBehind(v);
  }
  return 1;
}

// The living vehicle with that id, or null.
Vehicle* livingVehicle(uint32_t id) {
  Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  return v && !v->dead ? v : nullptr;
}

int setVehicleVelocity(uint32_t id, const float* vel) {
  Vehicle* v = livingVehicle(id);
  if (!v || !GameplayApi_VelocityOk(vel)) return 0;
  // The vehicle is taken from its driver and put on physics before the new velocity is stored.
  dropDriver(*v);
  v->setToPhysics(true);
  toFixed(vel, v->vel);
  return 1;
}

int setVehiclePose(uint32_t id, const float* pos, const float* orientation, const float* vel) {
  Game& game = TheGame();
  const int index = GameplayApi_VehicleIndex(id);
  Vehicle* v = livingVehicle(id);
  // Refused for the player's own vehicle and for the one an enter or exit task uses.
  if (!v || index == game.playerVehicle || index == taskVehicle(game)) return 0;
  // The orientation must be four finite floats; it is not normalised here.
  if (!GameplayApi_PositionOk(pos) || !GameplayApi_VelocityOk(vel) || !orientation ||
      !std::all_of(orientation, orientation + 4, [](float q) { return std::isfinite(q); }))
    return 0;
  dropDriver(*v);
  int32_t point[3], velocity[3];
  toFixed(pos, point);
  toFixed(vel, velocity);
  v->setPose(point, orientation, velocity);
  return 1;
}

int setVehicleColour(uint32_t id, int colour) {
  Vehicle* v = livingVehicle(id);
  if (!v || colour < 0 || colour > kMaxColour) return 0;
  v->colour = colour;
  return 1;
}

// The kept flag is the one the game sets on a vehicle the player has used:
// the clean-up of far and unloaded vehicles passes over it.
int setVehicleKept(uint32_t id, int on) {
  // Works on dead vehicles too, since it uses vehicleAt rather than livingVehicle.
  Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  if (!v) return 0;
  v->playerUsed = on != 0 ? 1 : 0;
  return 1;
}

int setVehicleEngine(uint32_t id, int on) {
  Vehicle* v = livingVehicle(id);
  if (!v) return 0;
  // Only switching the engine off takes the vehicle from its driver and puts it on physics;
  // switching it on just sets the flag.
  if (on == 0) {
    dropDriver(*v);
    v->setToPhysics(true);
  }
  v->engineOn = on != 0 ? 1 : 0;
  return 1;
}

int setVehicleDoor(uint32_t id, int door, int open) {
  Vehicle* v = livingVehicle(id);
  if (!v || door < 0 || door > kMaxDoor) return 0;
  // The door must exist and must not have come off as debris.
  if (!v->hasDoor[door] || v->debris[door].detached) return 0;
  if (open) {
    v->openDoor(door);
  } else {
    v->closeDoor(door);
  }
  return 1;
}

int damageVehicle(uint32_t id, int amount) {
  Vehicle* v = livingVehicle(id);
  // Damage must be 1 through 255; anything else is refused.
  if (!v || amount < 1 || amount > 255) return 0;
  v->damage(amount);
  return 1;
}

int repairVehicle(uint32_t id) {
  // Works on dead vehicles too; returns repair()'s own result.
  Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  return v && v->repair() ? 1 : 0;
}

int getVisual(uint32_t id, ZoqVehicleVisual* out) {
  const Vehicle* v = vehicleAt(GameplayApi_VehicleIndex(id));
  // The record is checked before the vehicle's state is read, and only ZOQ_VEHICLE_VISUAL_MIN
  // bytes are written back.
  if (!v || !GameplayApi_RecordOk(out, ZOQ_VEHICLE_VISUAL_MIN)) return 0;
  ZoqVehicleVisual visual{};
  v->getVisual(visual, TheGame().tickCount);
  return GameplayApi_FillRecord(out, &visual, ZOQ_VEHICLE_VISUAL_MIN) ? 1 : 0;
}

bool visualInRange(const ZoqVehicleVisual& in) {
  const auto motionOk = [](int32_t x) { return x >= -kVisualMotionLimit && x <= kVisualMotionLimit; };
  // skid_state must be 0–3, doors_open below 32 and tyre_flags below 64, and each door angle at
  // most 0xFFFF.
  return in.skid_state <= 3 && in.doors_open < 32 && in.tyre_flags < 64 && motionOk(in.steer) &&
         motionOk(in.motion1) && motionOk(in.motion2) && motionOk(in.motion3) &&
         std::all_of(std::begin(in.door_angle), std::end(in.door_angle), [](uint32_t a) { return a <= 0xFFFF; });
}

int setVisual(uint32_t id, const ZoqVehicleVisual* in) {
  Game& game = TheGame();
  const int index = GameplayApi_VehicleIndex(id);
  // Every range check runs before anything is applied, so a refused record changes nothing.
  if (index < 0 || !GameplayApi_RecordOk(in, ZOQ_VEHICLE_VISUAL_MIN) || !visualInRange(*in)) return 0;
  // On a client the local driver's own state wins.
  if (game.multiplayer.role == MultiplayerWorld::Client && index == game.playerVehicle && game.playerSeat == 0)
    return 1;
  // When an enter or exit task uses this vehicle, the task's seat is passed as keepDoor; otherwise
  // -1 is passed.
  const int keepDoor = index == taskVehicle(game) ? game.task.seat : -1;
  game.vehicles[static_cast<size_t>(index)].setVisual(*in, game.tickCount, keepDoor);
  return 1;
}

}  // namespace

// Forwards to Game::vehicleIndex.
int GameplayApi_VehicleIndex(uint32_t id) { return TheGame().vehicleIndex(id); }

// Sets all 34 player and vehicle slots to this file's functions.
void GameplayApi_FillPlayerAndVehicles(ZoqHostApi* t) {
  t->get_pos = h_get_pos;
  t->set_pos = h_set_pos;
  t->heading = h_heading;
  t->player_state = playerState;
  t->set_player_heading = setPlayerHeading;
  t->set_player_look = setPlayerLook;
  t->player_condition = playerCondition;
  t->damage_player = damagePlayer;
  t->player_seat = playerSeat;
  t->player_entry = playerEntry;
  t->enter_vehicle = enterVehicle;
  t->exit_vehicle = exitVehicle;
  t->vehicle_count = vehicleCount;
  t->vehicle_name = vehicleName;
  t->vehicle_spawnable = vehicleSpawnable;
  t->spawn_vehicle = spawnVehicle;
  t->world_vehicle_count = worldVehicleCount;
  t->world_vehicle_id = worldVehicleId;
  t->get_vehicle = getVehicle;
  t->vehicle_pose = vehiclePose;
  t->vehicle_seat_count = vehicleSeatCount;
  t->spawn_vehicle_at = spawnVehicleAt;
  t->remove_vehicle = removeVehicle;
  t->set_vehicle_transform = setVehicleTransform;
  t->set_vehicle_velocity = setVehicleVelocity;
  t->set_vehicle_pose = setVehiclePose;
  t->set_vehicle_colour = setVehicleColour;
  t->set_vehicle_kept = setVehicleKept;
  t->set_vehicle_engine = setVehicleEngine;
  t->set_vehicle_door = setVehicleDoor;
  t->damage_vehicle = damageVehicle;
  t->repair_vehicle = repairVehicle;
  t->get_vehicle_visual = getVisual;
  t->set_vehicle_visual = setVisual;
}
