/*
 * Resolves one gunshot or one melee blow against the world and the things in it. traceAndFlash
 * turns the aim by a random spread, casts a static-world line from two units above the origin,
 * then searches peds, the player and vehicles along the shot's horizontal direction for the
 * nearest body within reach, hits it through applyHit, and leaves a bullet trace, a muzzle flash
 * and sometimes a ricochet sound. hitStuff collects the keys of every ped that passes the blow's
 * reach, sight and angle tests before hitting any of them, then tests the player and every live
 * vehicle's footprint at a point ahead of the attacker.
 */
#include "combat/shottrace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"

namespace shots {
namespace {

using V3 = Collision::V3;

// Two units in 20.12: how far the shot line and the blow's sight line are raised above the bodies'
// positions, and how far the body search runs past its end.
constexpr int32_t kTwoUnits = 8192;
constexpr int32_t kBodyRadius = 5120;  // 1.25 units
constexpr int32_t kMinRange = 40;
constexpr uint32_t kShotMask = 0x40001E00;
constexpr uint32_t kBlowMask = 0x80000200;
// The vertical half-extent given to a vehicle's box in the crossing test: 100 units each way, so
// in practice height is not compared.
constexpr int32_t kBoxHalfHeight = 100 * 4096;
// 8192 is 45 degrees on the 16-bit circle, so a blow reaches to just under 45 degrees either side
// of the attacker's heading.
constexpr int kBlowHalfAngle = 8191;

// trunc(4096 · cos a) and trunc(4096 · sin a) of a 16-bit angle, single
// precision (the spread's rotation).
int32_t cosTrunc4096(int32_t a) { return int32_t(4096.0f * std::cos(fixedpoint::angleToRadiansF(a))); }
int32_t sinTrunc4096(int32_t a) { return int32_t(4096.0f * std::sin(fixedpoint::angleToRadiansF(a))); }

// -clamp(trunc(atan2(-x, y) · 10430.378)): the heading of a muzzle flash.
int16_t flashHeading(const int16_t dir[3]) {
  // 10430.378 is about 32768/π and turns radians into the 16-bit angle. Unlike blowHeading, the
  // result is negated.
  const double h = std::trunc(std::atan2(-double(dir[0]), double(dir[1])) * 10430.378);
  return int16_t(-std::clamp(h, -32768.0, 32767.0));
}

// clamp(trunc(atan2(-x, y) · 65536 / 2π)): the heading of a blow's aim.
int16_t blowHeading(int64_t x, int64_t y) {
  const double h = std::trunc(std::atan2(-double(x), double(y)) * (65536.0 / (2.0 * 3.14159265358979323846)));
  return int16_t(std::clamp(h, -32768.0, 32767.0));
}

int weaponDamageClass(const Weapon& w) { return weaponrec::hitClass(w.info()); }

bool arrestRunning(const Game& game) { return game.arrest.busted || game.arrest.held || game.arrest.surrendering; }

// The player as a target of pedestrians' shots and blows.
bool playerHittable(const Game& game) {
  return game.playerVehicle < 0 && !game.player.dead && !game.player.hidden && !arrestRunning(game);
}

// deathTicks stays negative until a death has begun, so a dying ped can no longer be hit.
bool pedHittable(const Pedestrians::Ped& ped) {
  return ped.key != 0 && ped.vehicle == 0 && !ped.body.seated && !ped.body.hidden && !ped.body.dead &&
         ped.deathTicks < 0;
}

// The spread of this shot: the type's own plus the gait's extra.
int32_t spreadOf(Game& game, const Trace& t) {
  // The player's extra spread comes from the weapons module by gait; a ped's extra spread applies
  // only to gaits 1 to 3, and other gaits add nothing.
  const auto& rec = t.weapon->info();
  int32_t total = weaponrec::spread(rec);
  if (!t.shooter) {
    total += game.weapons.accuracyModifier(game.player.gait);
  } else if (t.shooter->gait >= 1 && t.shooter->gait <= 3) {
    total += weaponrec::gaitSpread(rec, t.shooter->gait);
  }
  return total;
}

// The random angle is Rand16Critical(2·total) shifted down by total, so it is centred on the aim.
// Only x and y are rotated, so vertical aim keeps no spread. A negative or oversized total becomes
// 32767, half the circle.
void applySpread(Game& game, const Trace& t) {
  int32_t total = spreadOf(game, t);
  if (total == 0) return;
  if (total < 0 || total > 32767) total = 32767;
  const int32_t a = int32_t(Rand16Critical(unsigned(2 * total))) - total;
  const int64_t c = cosTrunc4096(a), s = sinTrunc4096(a);
  const int64_t x = t.dir[0], y = t.dir[1];
  t.dir[0] = int16_t((x * c - y * s) >> 12);
  t.dir[1] = int16_t((y * c + x * s) >> 12);
}

// The projection of p - s onto dir (unscaled).
int64_t along(const int32_t p[3], const V3& s, const int16_t dir[3]) {
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i) sum += (int64_t{p[i]} - s[i]) * dir[i];
  return sum;
}

// A world point in the vehicle's frame (its axes are the rows of orient).
V3 toVehicle(const Vehicle& v, const V3& p) {
  V3 out{};
  for (int i = 0; i < 3; ++i) {
    int64_t sum = 0;
    for (int j = 0; j < 3; ++j) sum += int64_t{v.orient[3 * i + j]} * (int64_t{p[size_t(j)]} - v.pos[j]);
    out[size_t(i)] = int32_t(sum >> 12);
  }
  return out;
}

// State of one body search. reach is the search length in 20.12 and rsq is reach²/4096, the scale
// that cylinderDistance uses. d is the 4.12 horizontal search direction.
struct Search {
  int32_t reach = 0;  // R
  int64_t rsq = 0;
  int16_t d[2] = {};
  const int32_t* from = nullptr;  // the shooter's position
  bool worldHit = false;
  V3 s{}, h{};  // line start (where the search starts) and world hit
};

// Whether a candidate lies at or beyond the world hit along the shot; only
// a pedestrian's shots stop at walls.
bool behindWall(const Search& q, const Trace& t, const int32_t p[3]) {
  // A candidate at exactly the wall's distance also counts as behind the wall.
  if (!t.shooter || !q.worldHit) return false;
  const int32_t hp[3] = {q.h[0], q.h[1], q.h[2]};
  return along(p, q.s, t.dir) >= along(hp, q.s, t.dir);
}

// A body is considered only when it lies inside the square of half-width reach around the shooter
// and its sector is loaded.
bool considered(Game& game, const Search& q, const int32_t p[3]) {
  return WorldSectors::inBox(q.from, q.reach, p[0], p[1]) && game.sectors.loadedAt(p[0], p[1]);
}

// The search segment runs level from s for reach along d. It is moved into the vehicle's frame and
// swept against its box. The contact is then brought back to world space for the wall test.
bool vehicleCrossed(const Vehicle& v, const Search& q, const Trace& t) {
  V3 end = q.s;
  end[0] += int32_t((int64_t{q.d[0]} * q.reach) >> 12);
  end[1] += int32_t((int64_t{q.d[1]} * q.reach) >> 12);
  Collision::Box box;
  box.hx = v.halfExt[0];
  box.hy = v.halfExt[1];
  box.hz = kBoxHalfHeight;
  V3 point{}, normal{};
  int32_t at = 0;
  if (!Collision::sweptVertVBox(toVehicle(v, q.s), toVehicle(v, end), box, point, normal, at)) return false;
  int32_t world[3];
  v.localToWorld(point.data(), world);
  return !behindWall(q, t, world);
}

// The entity the search line meets first: ped list, the player, vehicles.
void findTarget(Game& game, const Search& q, const Trace& t, Result& r, int64_t& best) {
  for (size_t i = 0; i < game.peds.peds.size(); ++i) {
    const Pedestrians::Ped& ped = game.peds.peds[i];
    // The shooter never hits itself, whether it is matched by its body pointer or by its key.
    if (!pedHittable(ped) || (t.shooter && (&ped.body == t.shooter || ped.key == t.shooterKey))) continue;
    if (!considered(game, q, ped.body.pos) || behindWall(q, t, ped.body.pos)) continue;
    const int64_t d = cylinderDistance(ped.body.pos, kBodyRadius, q.s.data(), q.d, q.rsq);
    if (d >= 0 && d < best) best = d, r.kind = kHitPed, r.index = int(i);
  }
  if (t.shooter && playerHittable(game) && considered(game, q, game.player.pos) &&
      !behindWall(q, t, game.player.pos)) {
    const int64_t d = cylinderDistance(game.player.pos, kBodyRadius, q.s.data(), q.d, q.rsq);
    if (d >= 0 && d < best) best = d, r.kind = kHitPlayer, r.index = -1;
  }
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    const Vehicle& v = game.vehicles[i];
    if (!t.shooter && int(i) == game.playerVehicle) continue;
    if (!considered(game, q, v.pos)) continue;
    const int64_t d = cylinderDistance(v.pos, v.boundRadius(), q.s.data(), q.d, q.rsq);
    if (d >= 0 && d < best && vehicleCrossed(v, q, t)) best = d, r.kind = kHitVehicle, r.index = int(i);
  }
}

void applyHit(Game& game, const Trace& t, const Result& r) {
  const int type = t.weapon->type;
  const bool byPlayer = !t.shooter;
  const int32_t* from = t.shooter ? t.shooter->pos : game.player.pos;
  if (r.kind == kHitPed) {
    const int attackKind = type == 15 ? 2 : 1;
    const int32_t dir[3] = {t.dir[0], t.dir[1], t.dir[2]};
    const int32_t at[3] = {from[0], from[1], from[2]};  // the list may change under the hit
    // bulletHit may change the ped list, so the key is taken first and the ped is looked up again
    // before the crime is recorded.
    const uint32_t key = game.peds.peds[size_t(r.index)].key;
    game.peds.bulletHit(game, game.peds.peds[size_t(r.index)], t.damage, dir, weaponDamageClass(*t.weapon), at,
                        attackKind, byPlayer);
    if (byPlayer) {
      if (Pedestrians::Ped* ped = game.peds.find(key)) game.pedCrime(*ped, attackKind);
    }
  } else if (r.kind == kHitPlayer) {
    game.player.takeDamage(t.damage, false);
    game.addBlood(game.player.pos, t.damage >= 5 ? 15 : 0);
  } else if (r.kind == kHitVehicle) {
    Vehicle& v = game.vehicles[size_t(r.index)];
    // A vehicle takes a quarter of the shot's damage; damage 40 gives 10.
    v.damage(t.damage >> 2);
    if (byPlayer) {
      game.vehicleReaction(v, 1, t.damage, 0, game.player.pos);
    } else {
      v.lastAttacker = 0;
    }
  }
}

bool ricochets(int type) { return (type >= 5 && type <= 9) || type == 13 || type == 14 || type == 15 || type == 18; }

}  // namespace

// The cross product of d with the offset is 4096 times the sideways distance, so it is compared
// with r·4096. A negative dot product means p is behind a. limit is the reach in 20.12 and culls
// each axis before squaring. Example: reach 10 units (40960) gives rsq 409600; a body 5 units
// straight ahead has sq = 20480²/4096 = 102400, which is returned. dz counts toward the distance
// but not in the side test.
int64_t cylinderDistance(const int32_t p[3], int32_t r, const int32_t a[3], const int16_t d[2], int64_t rsq) {
  const int64_t dx = int64_t{p[0]} - a[0], dy = int64_t{p[1]} - a[1], dz = int64_t{p[2]} - a[2];
  if (std::llabs(d[0] * dy - dx * d[1]) > int64_t{r} * 4096) return -1;
  if (d[0] * dx + d[1] * dy < 0) return -1;
  const int64_t limit = fixedpoint::isqrt64(rsq * 4096);
  if (std::llabs(dx) > limit || std::llabs(dy) > limit || std::llabs(dz) > limit) return -1;
  const int64_t sq = (dx * dx + dy * dy + dz * dz) / 4096;
  return sq > rsq ? -1 : sq;
}

Result traceAndFlash(Game& game, const Trace& t) {
  Result r;
  // A range this short returns an untraced world result, with no trace, flash or hit.
  if (t.range < kMinRange) return r;
  r.traced = true;
  applySpread(game, t);

  int32_t n[3];
  // n is the 3-D unit aim, and f, 1.5 units along it from the line start, is where the visible
  // trace begins.
  fixedpoint::spatialUnit4096F(t.dir[0], t.dir[1], t.dir[2], n);
  Search q;
  q.from = t.shooter ? t.shooter->pos : game.player.pos;
  q.s = {t.origin[0], t.origin[1], t.origin[2] + kTwoUnits};
  V3 e{};
  for (size_t i = 0; i < 3; ++i) e[i] = q.s[i] + int32_t((int64_t{t.dir[i]} * t.range) >> 12);
  Collision::LineHit hit;
  q.worldHit = game.collision.staticLine(q.s, e, kShotMask, &hit);
  q.h = hit.point;
  V3 f{};
  for (size_t i = 0; i < 3; ++i) f[i] = q.s[i] + n[i] * 3 / 2;
  // Bodies are looked for from the line start, wall or no wall: from the
  // trace's start 1.5 units ahead, a body at point-blank range would be
  // missed and a wall closer than that would turn the search round.
  int64_t extent[2];
  // After a wall hit, reach is the straight distance to the contact and extent is its horizontal
  // part; otherwise both come from the full range.
  if (q.worldHit) {
    int64_t sq = 0;
    for (size_t i = 0; i < 3; ++i) sq += (int64_t{q.h[i]} - q.s[i]) * (int64_t{q.h[i]} - q.s[i]);
    q.reach = int32_t(fixedpoint::isqrtU64(uint64_t(sq)));
    extent[0] = int64_t{q.h[0]} - q.s[0];
    extent[1] = int64_t{q.h[1]} - q.s[1];
  } else {
    q.reach = t.range;
    extent[0] = e[0] - q.s[0];  // dir · range, in 20.12 units
    extent[1] = e[1] - q.s[1];
  }
  r.worldHit = q.worldHit;

  int64_t best = -1;
  if (!t.worldOnly) {
    // The search runs two units past the contact or the range end. rsq is then rescaled by 4096 to
    // match cylinderDistance.
    q.reach += kTwoUnits;
    q.rsq = int64_t{q.reach} * q.reach / 4096;
    // A shot aimed straight up or down has no horizontal extent, so the shooter's facing supplies
    // the search direction.
    if (extent[0] == 0 && extent[1] == 0) {
      const int16_t* facing = t.shooter ? t.shooter->facing : game.player.facing;
      extent[0] = facing[0] * 3 / 2;
      extent[1] = facing[1] * 3 / 2;
    }
    int32_t d[2];
    fixedpoint::planarUnit4096(extent[0], extent[1], d);
    q.d[0] = int16_t(d[0]);
    q.d[1] = int16_t(d[1]);
    best = q.rsq;
    findTarget(game, q, t, r, best);
  }

  if (r.kind != kHitWorld) {
    // The trace ends at the target: sqrt(best·4096) gives back the distance, so best 102400 makes
    // length 20480, 5 units along the aim.
    const int64_t length = fixedpoint::isqrt64(best * 4096);
    for (int i = 0; i < 3; ++i) r.vector[i] = int32_t((int64_t{t.dir[i]} * length) >> 12);
    applyHit(game, t, r);
  } else if (q.worldHit) {
    // A wall hit draws the trace from its visible start f to the contact.
    for (size_t i = 0; i < 3; ++i) r.vector[i] = q.h[i] - f[i];
  } else {
    for (int i = 0; i < 3; ++i) r.vector[i] = int32_t((int64_t{t.dir[i]} * t.range) >> 12);
  }
  for (size_t i = 0; i < 3; ++i) r.start[i] = f[i];

  game.bulletTraces.add(r.start, r.vector, t.traceKind);
  if (t.flashKind != -1) TheMuzzleFlashes().add(r.start, flashHeading(t.dir), t.flashKind, 4096);
  // Only a world hit by a ricocheting weapon type can sound: a 15 in 100 chance, one of three
  // consecutive sound ids.
  if (q.worldHit && r.kind == kHitWorld && ricochets(t.weapon->type) && Rand32NonCritical(100) < 15) {
    TheSound().scriptSfx(q.h.data(), 723 + int(Rand32NonCritical(3)), 105, 1500);
  }
  return r;
}

// ---- melee ---------------------------------------------------------------------

namespace {

// Copies: a hit may move the attacker's record.
struct Blow {
  int32_t from[3] = {};
  int16_t aim[3] = {};
  int64_t reachSq = 0;
  int16_t heading = 0;
};

// The distance, line of sight and angle tests of a blow against a body.
bool strikes(Game& game, const Blow& b, const int32_t p[3]) {
  int64_t sq = 0;
  for (int i = 0; i < 3; ++i) sq += (int64_t{p[i]} - b.from[i]) * (int64_t{p[i]} - b.from[i]);
  // reachSq is the raw square of the 20.12 range, the same scale as sq here.
  if (sq > b.reachSq) return false;
  const V3 a{b.from[0], b.from[1], b.from[2] + kTwoUnits}, z{p[0], p[1], p[2] + kTwoUnits};
  // Sight is tested between points two units above both bodies, against the blow's own mask.
  if (game.collision.staticLine(a, z, kBlowMask, nullptr)) return false;
  const int64_t x = int64_t{p[0]} + 2 * b.aim[0] - b.from[0];
  const int64_t y = int64_t{p[1]} + 2 * b.aim[1] - b.from[1];
  return std::abs(int{fixedpoint::angleDelta(blowHeading(x, y), b.heading)}) <= kBlowHalfAngle;
}

void blowSound(bool byPlayer, const int32_t* from, uint32_t key, const WeaponSfx& sfx) {
  if (byPlayer) {
    TheSound().playerEvent(sfx.event, sfx.volume, sfx.range);
  } else {
    TheSound().pedEvent(key, from, sfx.event, sfx.volume, sfx.range);
  }
}

}  // namespace

void hitStuff(Game& game, Weapon& weapon, int strength, int vehicleDamage, int attackKind, Player* attacker,
              uint32_t attackerKey) {
  const bool inTable = weapon.type >= 0 && weapon.type < kWeaponTypeCount;
  // A weapon type outside the table gets range 0.
  const int64_t range = inTable ? weaponrec::range(weapon.info()) : 0;
  Blow b;
  b.reachSq = (range * range) & ~int64_t{0xFFF};
  Player& body = attacker ? *attacker : game.player;
  std::copy_n(body.pos, 3, b.from);
  std::copy_n(body.aim, 3, b.aim);
  b.heading = blowHeading(body.aim[0], body.aim[1]);
  const int hitClass = weaponDamageClass(weapon);
  const bool byPlayer = !attacker;
  bool struckBody = false, struckVehicle = false;

  // Keys are collected before any hit, because meleeHit may change the ped list. Each ped is found
  // again by key and skipped if it is gone.
  std::vector<uint32_t> keys;
  for (const Pedestrians::Ped& ped : game.peds.peds) {
    if (!pedHittable(ped) || (attacker && (&ped.body == attacker || ped.key == attackerKey))) continue;
    if (strikes(game, b, ped.body.pos)) keys.push_back(ped.key);
  }
  const int32_t* from = b.from;
  for (uint32_t key : keys) {
    Pedestrians::Ped* ped = game.peds.find(key);
    if (!ped) continue;
    game.peds.meleeHit(game, *ped, strength, attackKind, from, hitClass, byPlayer);
    if (byPlayer) {
      if ((ped = game.peds.find(key))) game.pedCrime(*ped, attackKind);
    }
    struckBody = true;
  }
  if (attacker && playerHittable(game) && strikes(game, b, game.player.pos)) {
    game.player.takeDamage(strength, false);
    // Blood amount 4 is used except for damage class 29, which leaves none.
    game.addBlood(game.player.pos, hitClass == 29 ? 0 : 4);
    struckBody = true;
  }
  // Vehicles are tested at one point, twice the aim ahead of the attacker. Every live vehicle
  // whose footprint holds that point is damaged, with height ignored.
  const V3 point{from[0] + 2 * int32_t{b.aim[0]}, from[1] + 2 * int32_t{b.aim[1]}, from[2] + 2 * int32_t{b.aim[2]}};
  for (Vehicle& v : game.vehicles) {
    if (v.dead) continue;
    const V3 local = toVehicle(v, point);
    if (std::abs(local[0]) > v.halfExt[0] || std::abs(local[1]) > v.halfExt[1]) continue;
    v.damage(vehicleDamage);
    if (attacker) v.lastAttacker = 0;
    struckVehicle = true;
  }

  // Only weapon type 0 sounds on bodies. Types 0 to 4 take their vehicle sound from
  // kHitVehicleSfx, with its range forced to 200.
  if (struckBody && weapon.type == 0) blowSound(byPlayer, from, attackerKey, {35, 50, 200});
  if (struckVehicle && weapon.type >= 0 && weapon.type <= 4) {
    WeaponSfx sfx = kHitVehicleSfx[weapon.type];
    sfx.range = 200;
    blowSound(byPlayer, from, attackerKey, sfx);
  }
  if (struckBody && weapon.type == 4) weapon.struck = 1;
}

}  // namespace shots
