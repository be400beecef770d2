// The multiplayer world's peds, views, explosions, skid marks and interest
// centres.
#include <algorithm>
#include <cmath>

#include "effects/skidmarks.h"
#include "game/game.h"
#include "plugins/gameplayapi.h"
#include "plugins/multiplayerworld.h"
#include "plugins/plugins.h"

namespace {

// Half field of view given to every remote player's view by setPuppetView.
constexpr uint16_t kRemoteHalfFov = 5461;  // about 30 degrees
// Per-axis bound, in both signs, on fixed-point positions in view and skid records.
constexpr int32_t kMaxFixed = 0x7FFFFFF;
// Per-component bound on a skid record's across direction.
constexpr int32_t kMaxDirection = 8192;
// Squared horizontal spacing under which a remote player adds no interest centre of its own.
constexpr int64_t kCentreSpacingSq = 0x64000000;  // 10 units, squared 20.12
// Exclusive bound on ped types in a record.
constexpr uint32_t kMaxPopulationType = 20;
// Ped type whose weapon, while police are active, is read from its body.
constexpr uint32_t kPoliceType = 10;
constexpr uint32_t kMaxWeapon = 24;
// Highest explosion strength that addExplosion replays.
constexpr float kMaxStrength = 7.0f;

// True when each of the n values lies in -limit..limit.
bool within(const int32_t* v, int n, int32_t limit) {
  return std::all_of(v, v + n, [limit](int32_t x) { return x >= -limit && x <= limit; });
}

// Record checks: non-zero id, type, subtype, model 0 or 1, looks, health and weapon in range,
// finite heading, valid position and velocity, and seat -1..3.
bool pedRecordOk(const ZoqWorldPed& r) {
  return r.id != 0 && r.type < kMaxPopulationType && r.subtype < 256 && r.model <= 1 && r.look1 < 64 &&
         r.look2 < 64 && r.health <= 255 && r.weapon <= kMaxWeapon && GameplayApi_PositionOk(r.position) &&
         std::isfinite(r.heading) && GameplayApi_VelocityOk(r.velocity) && r.seat >= -1 && r.seat <= 3;
}

// A ped counts as dying once its death countdown has started (deathTicks 0 or above) or its body
// is dead.
bool dying(const Pedestrians::Ped& ped) { return ped.deathTicks >= 0 || ped.body.dead; }

// Squares in 64 bits so that full-range coordinate differences do not overflow; height is ignored,
// and the test is strict.
bool horizontalCloser(const std::array<int32_t, 3>& a, const int32_t* b, int64_t limitSq) {
  const int64_t dx = int64_t{a[0]} - b[0];
  const int64_t dy = int64_t{a[1]} - b[1];
  return dx * dx + dy * dy < limitSq;
}

}  // namespace

// ---------------------------------------------------------------------------
// Peds

bool MultiplayerWorld::getPed(const Game& game, int index, ZoqWorldPed* out) const {
  // The index counts only peds that are not remote players' puppets, in list order.
  if (!GameplayApi_RecordOk(out, sizeof(ZoqWorldPed)) || index < 0) return false;
  int n = 0;
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.puppet && !ped.remote) continue;
    if (n++ != index) continue;
    ZoqWorldPed r{};
    r.size = sizeof r;
    r.id = ped.key;
    // On a client, a copy of a host ped is published under the host's id, while the client's other
    // peds keep their own keys.
    if (role == Client) {
      for (const auto& [remote, key] : worldPeds_) {
        if (key == ped.key) {
          r.id = remote;
          break;
        }
      }
    }
    r.type = static_cast<uint32_t>(ped.type);
    r.subtype = static_cast<uint32_t>(ped.subType);
    r.model = ped.body.model;
    r.look1 = ped.body.colour0;
    r.look2 = ped.body.colour1;
    r.gait = ped.body.gait;
    r.health = static_cast<uint32_t>(ped.body.health);
    // Police, while active, report the weapon their body holds; every other ped reports its own.
    r.weapon = static_cast<uint32_t>(ped.type == int32_t(kPoliceType) && ped.policeActive ? int32_t(ped.body.weaponKind)
                                                                                         : ped.weapon);
    // Bit 1 means dying and bit 2 means a weapon above 4 has just fired; setPed reads the same
    // bits.
    r.flags = (dying(ped) ? 1u : 0u) | (r.weapon > 4 && ped.body.weaponState == Weapon::kFired ? 2u : 0u);
    GameplayApi_ToUnits(ped.body.pos, r.position);
    r.heading = GameplayApi_Degrees(ped.body.heading());
    GameplayApi_ToUnits(ped.body.vel, r.velocity);
    // The vehicle goes out under its published id, which is 0 when it has none.
    r.vehicle = vehicleId(game, ped.vehicle);
    r.seat = ped.seat;
    *out = r;
    return true;
  }
  return false;
}

bool MultiplayerWorld::setPed(Game& game, const ZoqWorldPed* rec) {
  // Only a client takes ped records, and they drive copies of the host's peds.
  if (role != Client || !GameplayApi_RecordOk(rec, sizeof(ZoqWorldPed))) return false;
  const ZoqWorldPed r = *rec;
  if (!pedRecordOk(r)) return false;

  int32_t position[3];
  for (int i = 0; i < 3; ++i) position[i] = GameplayApi_Fixed(r.position[i]);
  const int16_t heading = GameplayApi_Angle(r.heading);
  const auto mapped = worldPeds_.find(r.id);
  // A mapped key whose ped is gone counts as unknown, so a new copy is spawned and the mapping
  // replaced.
  Pedestrians::Ped* ped = mapped == worldPeds_.end() ? nullptr : game.peds.find(mapped->second);
  if (!ped) {
    // New copies need room under kMaxWorldPeds and must not be refused by the character hook.
    if (worldPeds_.size() >= kMaxWorldPeds || Plugins_RefuseInCharacterHook("mp_set_ped")) return false;
    const uint32_t key = game.peds.spawnPuppet(game, position, heading, r.model, r.look1, r.look2);
    ped = game.peds.find(key);
    if (!ped) return false;
    worldPeds_[r.id] = key;
    ped->remote = 1;
  }
  ped->type = static_cast<int32_t>(r.type);
  ped->subType = static_cast<int32_t>(r.subtype);
  ped->weapon = ped->driveWeapon = static_cast<int32_t>(r.weapon);
  ped->body.model = r.model;
  ped->body.colour0 = r.look1;
  ped->body.colour1 = r.look2;
  ped->voice = r.model != 0 ? 1 : 0;
  // Motion and state are written to the drive fields, not to the body.
  for (int i = 0; i < 3; ++i) {
    ped->drivePosition[i] = position[i];
    ped->driveVelocity[i] = GameplayApi_Fixed(r.velocity[i]);
  }
  ped->driveHeading = heading;
  ped->driveDead = (r.flags & 1) ? 1 : 0;
  ped->driveFiring = (r.flags & 2) ? 1 : 0;
  // Gait is capped at 3.
  ped->driveGait = static_cast<int32_t>(std::min<uint32_t>(r.gait, 3));
  // The published vehicle id becomes a local one, or 0 when unknown.
  ped->driveVehicle = vehicleHandle(game, r.vehicle);
  ped->driveSeat = r.seat;
  return true;
}

bool MultiplayerWorld::removePed(Game& game, uint32_t id) {
  if (role != Client) return false;
  const auto it = worldPeds_.find(id);
  // An unknown id counts as removed.
  if (it == worldPeds_.end()) return true;
  game.peds.removePuppet(game, it->second);
  worldPeds_.erase(it);
  return true;
}

int MultiplayerWorld::takePedDamage(Game& game, uint32_t id) {
  if (role != Client) return 0;
  const auto it = worldPeds_.find(id);
  Pedestrians::Ped* ped = it == worldPeds_.end() ? nullptr : game.peds.find(it->second);
  if (!ped) return 0;
  // Hands over at most 255 of the damage the local player dealt and keeps the rest for the next
  // call: with 300 pending, 255 is returned and 45 stays. Negative pending damage returns 0 and is
  // left as it is.
  const int32_t taken = std::clamp(ped->damageByPlayer, 0, 255);
  ped->damageByPlayer -= taken;
  return taken;
}

bool MultiplayerWorld::damagePed(Game& game, uint32_t key, int amount) {
  // Only a host applies damage, 1..255, to its own living non-puppet peds; the hit comes from the
  // local player's position.
  if (role != Host || amount < 1 || amount > 255) return false;
  Pedestrians::Ped* ped = game.peds.find(key);
  if (!ped || ped->puppet || dying(*ped)) return false;
  static constexpr int kHitVector[3] = {0, 0, 4096};
  constexpr int kHitClass = 0, kBullet = 1;
  const int32_t from[3] = {game.player.pos[0], game.player.pos[1], game.player.pos[2]};
  game.peds.bulletHit(game, *ped, amount, kHitVector, kHitClass, from, kBullet, true);
  return true;
}

// ---------------------------------------------------------------------------
// Remote players' views

void MultiplayerWorld::purgeViews(const Game& game) {
  // Drops views whose key no longer names a remote player's puppet.
  std::erase_if(views_, [&](const auto& entry) { return !isRemotePlayer(game, int32_t(entry.first)); });
}

bool MultiplayerWorld::setPuppetView(Game& game, uint32_t key, const ZoqView* view) {
  // Keys above INT32_MAX cannot be cast to a ped key and are refused.
  if (role != Host || key > uint32_t(INT32_MAX) || !isRemotePlayer(game, int32_t(key))) return false;
  purgeViews(game);
  // A null view removes that player's view.
  if (!view) {
    views_.erase(key);
    return true;
  }
  if (!GameplayApi_RecordOk(view, sizeof(ZoqView))) return false;
  const ZoqView v = *view;
  // Angles must fit 16 bits, the size must be 1..16384 on each side and the position within
  // kMaxFixed.
  if (v.yaw > 0xFFFF || v.pitch > 0xFFFF || v.width < 1 || v.width > 16384 || v.height < 1 || v.height > 16384 ||
      !within(v.position, 3, kMaxFixed))
    return false;
  views_[key].set(v.position, uint16_t(v.yaw), uint16_t(v.pitch), v.width, v.height, kRemoteHalfFov);
  return true;
}

bool MultiplayerWorld::seenByOthers(Game& game, const int* point, int radius) {
  if (role != Host) return false;
  for (const auto& [key, view] : views_) {
    // A view still counts only while its key is a remote player; stale entries wait for the next
    // purge.
    if (view.canSee(point, radius) && isRemotePlayer(game, int32_t(key))) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Explosions

void MultiplayerWorld::captureExplosion(int kind, const int* pos, float strength, const int* vector) {
  // Nothing is captured while Off, while a remote explosion replays (so it is not sent back), or
  // once 128 are queued. A new explosion is dropped rather than the oldest.
  if (role == Off || replaying_ || explosions_.size() >= kMaxExplosions) return;
  ZoqWorldExplosion r{};
  r.size = sizeof r;
  r.kind = static_cast<uint32_t>(kind);
  GameplayApi_ToUnits(pos, r.position);
  // Without a vector, the direction stays zero.
  if (vector) GameplayApi_ToUnits(vector, r.direction);
  r.strength = strength;
  explosions_.push_back(r);
}

bool MultiplayerWorld::takeExplosion(ZoqWorldExplosion* out) {
  // Hands out queued explosions in capture order, one per call.
  if (!GameplayApi_RecordOk(out, sizeof(ZoqWorldExplosion)) || explosions_.empty()) return false;
  *out = explosions_.front();
  explosions_.pop_front();
  return true;
}

bool MultiplayerWorld::addExplosion(Game& game, const ZoqWorldExplosion* rec) {
  if (role == Off || !GameplayApi_RecordOk(rec, sizeof(ZoqWorldExplosion))) return false;
  const ZoqWorldExplosion r = *rec;
  // Kinds 0..11 only, with a valid position and direction.
  if (r.kind >= 12 || !GameplayApi_PositionOk(r.position) || !GameplayApi_VelocityOk(r.direction)) return false;
  if (!std::isfinite(r.strength) || !(r.strength > 0.0f) || r.strength > kMaxStrength) return false;
  // The game's own explosion queue must hold fewer than kMaxQueuedExplosions.
  if (Plugins_RefuseAtLimit("mp_add_explosion", game.explosions.size(), kMaxQueuedExplosions)) return false;
  int32_t position[3], direction[3];
  for (int i = 0; i < 3; ++i) {
    position[i] = GameplayApi_Fixed(r.position[i]);
    direction[i] = GameplayApi_Fixed(r.direction[i]);
  }
  const auto size = static_cast<int16_t>(GameplayApi_Fixed(r.strength));
  const int kind = static_cast<int>(r.kind);
  // replaying_ brackets the calls so that captureExplosion ignores what they add.
  replaying_ = true;
  if (kind == 6 || kind == 7) {
    game.addBigExplosion(position, kind, size, direction);
  } else if (kind == 11) {
    game.addHotDogExplosion(position, direction);
  } else if (kind == 8 || kind == 9) {
    game.addWaterSplash(position, kind, direction, -1);
  } else {
    game.addWeaponExplosion(position, kind, size);
  }
  replaying_ = false;
  return true;
}

// ---------------------------------------------------------------------------
// Skid marks

void MultiplayerWorld::captureSkid(Game& game, uint32_t vehicleId, int wheel, uint32_t markId, uint32_t pointCount,
                                   const int* point, const int* across, int style) {
  // Only wheels 0..3 of vehicles with a published id are sent; a client's unadopted vehicle has
  // none.
  if (vehicleId == 0 || role == Off || wheel < 0 || wheel > 3) return;
  const uint32_t published = this->vehicleId(game, vehicleId);
  if (published == 0) return;
  // Vehicle and wheel join as local id × 4 + wheel: vehicle 7, wheel 2 gives 30.
  const ChainKey key{vehicleId * 4 + uint32_t(wheel), markId};
  // At the limit, a new chain evicts the chain with the smallest key.
  if (chains_.size() >= kMaxSkidChains && !chains_.contains(key)) chains_.erase(chains_.begin());
  ZoqSkidPoint r{};
  r.size = sizeof r;
  r.vehicle = published;
  r.wheel = uint32_t(wheel);
  r.mark = markId;
  r.count = pointCount;
  r.kind = uint32_t(style);
  std::copy_n(point, 3, r.position);
  std::copy_n(across, 3, r.direction);
  // Each chain keeps its latest point so that takeSkid can later send its end.
  chains_[key] = r;
  // A full outgoing queue drops its oldest point.
  if (skids_.size() >= kMaxSkids) skids_.pop_front();
  skids_.push_back(r);
}

bool MultiplayerWorld::takeSkid(ZoqSkidPoint* out) {
  if (!GameplayApi_RecordOk(out, sizeof(ZoqSkidPoint))) return false;
  // Queued points go first; only when none are left are ended marks turned into end records.
  if (!skids_.empty()) {
    *out = skids_.front();
    skids_.pop_front();
    return true;
  }
  Skidmarks::Ended ended{};
  while (TheSkidmarks().takeEnded(ended)) {
    const auto chain = chains_.find(ChainKey{ended.key, ended.id});
    // Ends of chains not captured here are skipped, and the loop tries the next.
    if (chain == chains_.end()) continue;
    ZoqSkidPoint r = chain->second;
    // Kind 0 marks an end record, with count carrying the mark's end sequence, as addSkid passes
    // them to endRemote.
    r.kind = 0;
    r.count = ended.endSequence;
    chains_.erase(chain);
    *out = r;
    return true;
  }
  return false;
}

bool MultiplayerWorld::addSkid(const ZoqSkidPoint* rec) {
  if (role == Off || !GameplayApi_RecordOk(rec, sizeof(ZoqSkidPoint))) return false;
  const ZoqSkidPoint r = *rec;
  // Kinds 0, 1 and 4 only; kind 0 ends a remote mark, and the others add a point.
  if (r.wheel > 3 || r.mark == 0 || r.count == 0 || (r.kind != 0 && r.kind != 1 && r.kind != 4) || r.vehicle == 0)
    return false;
  if (!within(r.position, 3, kMaxFixed) || !within(r.direction, 3, kMaxDirection)) return false;
  if (r.kind == 0) return TheSkidmarks().endRemote(r.vehicle, r.wheel, r.source, r.mark, r.count);
  return TheSkidmarks().addRemote(r.vehicle, r.wheel, r.source, r.mark, r.count, r.position, r.direction,
                                  static_cast<int>(r.kind));
}

// ---------------------------------------------------------------------------
// Interest

const std::vector<std::array<int32_t, 3>>& MultiplayerWorld::interestCenters(Game& game) {
  // The local focus is the player's vehicle when he is in one, otherwise the player.
  const int32_t* at = game.player.pos;
  if (game.playerVehicle >= 0 && size_t(game.playerVehicle) < game.vehicles.size())
    at = game.vehicles[size_t(game.playerVehicle)].pos;
  const std::array<int32_t, 3> own{at[0], at[1], at[2]};
  std::vector<std::array<int32_t, 3>>& list = interest_.centres;
  // The cached list is reused within the same tick while the ped count and the focus are
  // unchanged.
  if (!list.empty() && interest_.tick == game.tickCount && interest_.peds == game.peds.peds.size() && list[0] == own)
    return list;
  list.assign(1, own);
  interest_.tick = game.tickCount;
  interest_.peds = game.peds.peds.size();
  // Off and Client have the focus only.
  if (role != Host) return list;
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    if (list.size() >= kMaxInterestCenters) break;
    // Each remote player's puppet adds a centre unless an earlier centre lies within 10 units
    // horizontally, up to 32 centres. A puppet 5 units from the focus adds none.
    if (!ped.puppet || ped.remote) continue;
    const bool close = std::any_of(list.begin(), list.end(), [&](const std::array<int32_t, 3>& c) {
      return horizontalCloser(c, ped.drivePosition, kCentreSpacingSq);
    });
    if (!close) list.push_back({ped.drivePosition[0], ped.drivePosition[1], ped.drivePosition[2]});
  }
  return list;
}

bool MultiplayerWorld::nearPlayer(Game& game, const int* point, int radius) {
  // Squares in 64 bits; a point exactly at the radius counts as near.
  const int64_t limit = int64_t{radius} * radius;
  for (const auto& centre : interestCenters(game)) {
    const int64_t dx = int64_t{point[0]} - centre[0];
    const int64_t dy = int64_t{point[1]} - centre[1];
    if (dx * dx + dy * dy <= limit) return true;
  }
  return false;
}
