// The multiplayer, puppet and view slots: most hand their arguments to the
// game's multiplayer world; the puppet slots check and apply a remote
// player's body themselves. Slots that add or remove a ped or a vehicle, or
// switch the role, are refused inside a character hook (the multiplayer
// world refuses the spawns of mp_set_ped and mp_set_vehicle itself).
#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/plugins.h"

namespace {

// The highest weapon number setPuppetState stores; a larger one, or a negative one (which wraps to
// a huge value once cast to uint32_t), is stored as 0.
constexpr uint32_t kMaxWeapon = 24;
// Puppets that plug-ins spawn themselves, as many as the world copies of a
// host's peds (MultiplayerWorld::kMaxWorldPeds).
constexpr size_t kMaxPuppets = 2048;

// Every slot looks up the world through TheGame() on each call, so nothing here keeps its own copy
// of it between calls.
MultiplayerWorld& world() { return TheGame().multiplayer; }

// The puppets that spawn_puppet made: puppets that are no world copies.
size_t puppetCount(const Game& game) {
  // Walks every ped on each spawn. World copies (remote puppets) are left out, so the host's
  // copied peds do not use up the plug-ins' own 2048.
  return size_t(std::count_if(game.peds.peds.begin(), game.peds.peds.end(),
                              [](const Pedestrians::Ped& ped) { return ped.puppet && !ped.remote; }));
}

// Null both for an unknown key and for a ped that is no puppet, so the puppet slots never steer an
// ordinary ped. Remote and plug-in puppets both pass.
Pedestrians::Ped* puppet(uint32_t key) {
  Pedestrians::Ped* ped = TheGame().peds.find(key);
  return ped && ped->puppet ? ped : nullptr;
}

// --- Forwarding slots ----------------------------------------------------------

int setRole(int role) {
  // The hook refusal only applies when the role would change; asking for the role already in force
  // is handed straight to the world even inside a character hook.
  if (role != world().role && Plugins_RefuseInCharacterHook("mp_set_role")) return 0;
  return world().setRole(TheGame(), role) ? 1 : 0;
}
// The forwarding slots turn the world's bool into the table's 1 or 0.
int getVehicle(int index, ZoqWorldVehicle* out) { return world().getVehicle(TheGame(), index, out) ? 1 : 0; }
int setVehicle(const ZoqWorldVehicle* rec) { return world().setVehicle(TheGame(), rec, -1.0) ? 1 : 0; }
uint32_t vehicleHandle(uint32_t id) { return world().vehicleHandle(TheGame(), id); }
uint32_t vehicleId(uint32_t localId) { return world().vehicleId(TheGame(), localId); }
int removeVehicle(uint32_t id) {
  // Refused here, before the world sees the call.
  if (Plugins_RefuseInCharacterHook("mp_remove_vehicle")) return 0;
  return world().removeVehicle(TheGame(), id) ? 1 : 0;
}
int setPlayerSeat(uint32_t localId, int seat) { return world().setPlayerSeat(TheGame(), localId, seat) ? 1 : 0; }
int adoptVehicle(uint32_t localId, uint32_t remoteId) {
  if (Plugins_RefuseInCharacterHook("mp_adopt_vehicle")) return 0;
  return world().adoptVehicle(TheGame(), localId, remoteId) ? 1 : 0;
}
int getPed(int index, ZoqWorldPed* out) { return world().getPed(TheGame(), index, out) ? 1 : 0; }
int setPed(const ZoqWorldPed* rec) { return world().setPed(TheGame(), rec) ? 1 : 0; }
int removePed(uint32_t id) {
  if (Plugins_RefuseInCharacterHook("mp_remove_ped")) return 0;
  return world().removePed(TheGame(), id) ? 1 : 0;
}
int takeExplosion(ZoqWorldExplosion* out) { return world().takeExplosion(out) ? 1 : 0; }
int addExplosion(const ZoqWorldExplosion* rec) { return world().addExplosion(TheGame(), rec) ? 1 : 0; }
// Passes the world's int through unchanged rather than a 1/0 result.
int takePedDamage(uint32_t id) { return world().takePedDamage(TheGame(), id); }
int damagePed(uint32_t key, int amount) { return world().damagePed(TheGame(), key, amount) ? 1 : 0; }
int takeSkid(ZoqSkidPoint* out) { return world().takeSkid(out) ? 1 : 0; }
int addSkid(const ZoqSkidPoint* rec) { return world().addSkid(rec) ? 1 : 0; }
int setPuppetView(uint32_t key, const ZoqView* view) { return world().setPuppetView(TheGame(), key, view) ? 1 : 0; }

// --- Puppets -----------------------------------------------------------------

uint32_t spawnPuppet(const float* pos, float headingDeg, int model, int look1, int look2) {
  // The checks run in order: character hook, then the arguments, then the cap. The first that
  // fails makes the slot return key 0 and spawn nothing.
  if (Plugins_RefuseInCharacterHook("spawn_puppet")) return 0;
  Game& game = TheGame();
  const int looks = game.pedSprites.appearanceCount();
  if (!GameplayApi_PositionOk(pos) || !std::isfinite(headingDeg) || (model != 0 && model != 1)) return 0;
  // Looks must lie in [0, appearanceCount). With no appearances loaded, every look is refused.
  if (look1 < 0 || look2 < 0 || look1 >= looks || look2 >= looks) return 0;
  if (Plugins_RefuseAtLimit("spawn_puppet", puppetCount(game), kMaxPuppets)) return 0;
  // Rounds half away from zero, unlike set_pos, which truncates. For example, 1.00005 units
  // becomes 4096.2 and rounds to 4096.
  const int32_t at[3] = {GameplayApi_Fixed(pos[0]), GameplayApi_Fixed(pos[1]), GameplayApi_Fixed(pos[2])};
  return game.peds.spawnPuppet(game, at, GameplayApi_Angle(headingDeg), uint32_t(model), uint32_t(look1),
                               uint32_t(look2));
}

int setPuppetState(uint32_t key, const ZoqPuppetState* state) {
  Pedestrians::Ped* ped = puppet(key);
  // The size field is checked before the record is copied. The copy means the plug-in's buffer is
  // read only once.
  if (!ped || !GameplayApi_RecordOk(state, sizeof(ZoqPuppetState))) return 0;
  const ZoqPuppetState s = *state;
  // Every check runs before any drive field is written, so a refused state leaves the puppet as it
  // was.
  if (!GameplayApi_PositionOk(s.position) || !GameplayApi_VelocityOk(s.velocity) || !std::isfinite(s.heading))
    return 0;
  for (int i = 0; i < 3; ++i) {
    ped->drivePosition[i] = GameplayApi_Fixed(s.position[i]);
    ped->driveVelocity[i] = GameplayApi_Fixed(s.velocity[i]);
  }
  ped->driveHeading = GameplayApi_Angle(s.heading);
  // Out-of-range gaits are clamped, not refused: 7 becomes 3 and -2 becomes 0.
  ped->driveGait = std::clamp(s.gait, 0, 3);
  // Only flag bits 0 (dead) and 1 (firing) are read; other bits are ignored.
  ped->driveDead = (s.flags & 1) ? 1 : 0;
  ped->driveFiring = (s.flags & 2) ? 1 : 0;
  // A vehicle id that names no vehicle, including 0, is stored as 0.
  ped->driveVehicle = GameplayApi_VehicleIndex(s.vehicle) >= 0 ? s.vehicle : 0;
  ped->driveWeapon = uint32_t(s.weapon) <= kMaxWeapon ? s.weapon : 0;
  return 1;
}

int removePuppet(uint32_t key) {
  if (Plugins_RefuseInCharacterHook("remove_puppet")) return 0;
  Game& game = TheGame();
  return game.peds.removePuppet(game, key) ? 1 : 0;
}

int setPuppetSeat(uint32_t key, int seat) {
  Pedestrians::Ped* ped = puppet(key);
  // Seats -1 through 3 are accepted; anything else is refused without a change.
  if (!ped || seat < -1 || seat > 3) return 0;
  ped->driveSeat = seat;
  return 1;
}

uint32_t takePuppetHits(uint32_t key) {
  Pedestrians::Ped* ped = puppet(key);
  if (!ped) return 0;
  // Read-and-clear. A negative counter is reported as 0 and is still reset.
  const int32_t hits = std::max(ped->damageByPlayer, 0);
  ped->damageByPlayer = 0;
  return uint32_t(hits);
}

uint32_t takePuppetDamage(uint32_t key) {
  Pedestrians::Ped* ped = puppet(key);
  // Only the host gets damage, and only for plug-in puppets. Otherwise 0 is returned and the
  // counter is left as it was.
  if (!ped || ped->remote || world().role != MultiplayerWorld::Host) return 0;
  const int32_t damage = std::max(ped->damageByOthers, 0);
  ped->damageByOthers = 0;
  return uint32_t(damage);
}

int getView(ZoqView* out) {
  // A null record, or one whose size field is below sizeof(ZoqView), gets nothing written.
  if (!GameplayApi_RecordOk(out, sizeof(ZoqView))) return 0;
  const CameraView& view = TheGame().cameraView;
  ZoqView v{};
  v.size = sizeof v;
  std::copy_n(view.position, 3, v.position);
  v.yaw = view.yaw;
  v.pitch = view.pitch;
  v.width = view.width;
  v.height = view.height;
  *out = v;
  // The record is written even for a view with no area; the 0 return then marks it as not usable.
  return v.width > 0 && v.height > 0 ? 1 : 0;
}

}  // namespace

// Sets all 25 multiplayer, puppet and view slots to this file's functions.
void GameplayApi_FillMultiplayer(ZoqHostApi* t) {
  t->mp_set_role = setRole;
  t->mp_get_vehicle = getVehicle;
  t->mp_set_vehicle = setVehicle;
  t->mp_vehicle_handle = vehicleHandle;
  t->mp_vehicle_id = vehicleId;
  t->mp_remove_vehicle = removeVehicle;
  t->mp_set_player_seat = setPlayerSeat;
  t->mp_adopt_vehicle = adoptVehicle;
  t->mp_get_ped = getPed;
  t->mp_set_ped = setPed;
  t->mp_remove_ped = removePed;
  t->mp_take_explosion = takeExplosion;
  t->mp_add_explosion = addExplosion;
  t->mp_take_ped_damage = takePedDamage;
  t->mp_damage_ped = damagePed;
  t->mp_take_skid = takeSkid;
  t->mp_add_skid = addSkid;
  t->mp_set_puppet_view = setPuppetView;
  t->spawn_puppet = spawnPuppet;
  t->set_puppet_state = setPuppetState;
  t->remove_puppet = removePuppet;
  t->set_puppet_seat = setPuppetSeat;
  t->take_puppet_hits = takePuppetHits;
  t->take_puppet_damage = takePuppetDamage;
  t->get_view = getView;
}
