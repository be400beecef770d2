/*
 * Runs the player's on-foot aim assist once per tick. handleAiming builds a cone from the player's
 * facing and drops a stale target in keepTarget. chooseAutomatically may then swap the target for
 * a better nearby candidate, and while fire is held chooseExplicitly picks and locks the best one
 * by distance band and priority. The target, lock and turning fields carry over between ticks, and
 * the lock set at the start of a tick limits which candidates chooseAutomatically may switch to.
 * Once the target sits in the narrow cone, turnAim eases the stored aim toward it; positions are
 * 4.12 fixed point, 4096 per world unit.
 */
#include "combat/targeting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "game/game.h"

namespace {

constexpr int64_t kUnit = 4096;
constexpr int64_t kFarSq = int64_t{174080} * 174080;   // 42.5 units, squared
constexpr int64_t kNearSq = int64_t{20480} * 20480;    // 5 units
constexpr int64_t kAheadSq = int64_t{87040} * 87040;   // 21.25 units
constexpr int64_t kCloseSq = int64_t{409} * 409;       // 0.1 unit
constexpr int32_t kApexBack = 10240;                   // 2.5 units
constexpr int32_t kAhead = 76800;                      // 18.75 units
constexpr int32_t kWideCos = 2048;
constexpr int32_t kNarrowCos = 2896;
constexpr int kPoliceType = 10;

// The 4.12 cosine between d and a 4.12 axis; d must not be zero.
int32_t cosineTo(const int64_t d[3], const int16_t axis[3]) {
  // Normalises d to a 4.12 unit vector, takes its dot product with the axis and shifts out the
  // extra 12 bits. For d along an axis of (4096, 0, 0) this gives 4096 * 4096 >> 12 = 4096, a
  // cosine of 1.
  int32_t u[3];
  fixedpoint::spatialUnit4096F(d[0], d[1], d[2], u);
  return int32_t((int64_t{u[0]} * axis[0] + int64_t{u[1]} * axis[1] + int64_t{u[2]} * axis[2]) >> 12);
}

int16_t headingOf(const int32_t v[3]) {
  // Heading 0 points along +y and grows toward -x. The factor maps radians to 16-bit angle steps,
  // so plus or minus pi lands at the int16 ends, and the clamp keeps rounding inside that range.
  const double a = std::atan2(-double(v[0]), double(v[1])) * 10430.0;
  return int16_t(std::clamp(a, -32768.0, 32767.0));
}

int32_t ownVehicleId(const Game& game) {
  const int32_t i = game.playerVehicle;
  return i >= 0 && size_t(i) < game.vehicles.size() ? int32_t(game.vehicles[size_t(i)].id) : -1;
}

bool isOwnVehicle(const Game& game, const PlayerTargeting::Ref& r) {
  return r.kind == PlayerTargeting::kVehicle && int64_t(r.key) == ownVehicleId(game);
}

}  // namespace

void PlayerTargeting::reset() {
  target = {};
  lock = {};
  turning = false;
  locked = false;
}

bool PlayerTargeting::resolve(Game& game, Ref ref, Ent& out) {
  out = {};
  out.ref = ref;
  if (ref.kind == kPed) {
    const Pedestrians::Ped* ped = game.peds.find(ref.key);
    if (!ped) return false;
    std::copy_n(ped->body.pos, 3, out.pos);
    std::copy_n(ped->body.facing, 3, out.dir);
    // Any deathTicks of zero or more excludes the ped, even while its body is not dead.
    out.targetable = !ped->body.dead && ped->deathTicks < 0;
    out.inVehicle = ped->vehicle;
    out.health = ped->body.health;
    out.size = 409;
    out.pedType = ped->type;
    return true;
  }
  if (ref.kind == kVehicle) {
    const Vehicle* v = Pedestrians::vehicleById(game, ref.key);
    if (!v) return false;
    std::copy_n(v->pos, 3, out.pos);
    std::copy_n(v->orient + 3, 3, out.dir);
    out.targetable = !v->dead;
    out.health = v->health;
    out.size = std::max(v->halfExt[0], v->halfExt[1]);
    return true;
  }
  return false;
}

PlayerTargeting::Cone PlayerTargeting::coneOf(const Game& game) {
  Cone c;
  for (int i = 0; i < 3; ++i) {
    c.axis[i] = game.player.facing[i];
    // The apex sits kApexBack behind the player along the facing. With facing (0, 4096, 0) and the
    // player at y = 0, apex y is -(10240 * 4096 >> 12) = -10240.
    c.apex[i] = int32_t(game.player.pos[i] - ((int64_t{kApexBack} * c.axis[i]) >> 12));
  }
  return c;
}

bool PlayerTargeting::inFireCone(const Cone& cone, const Ent& ent, bool wide) {
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = int64_t{ent.pos[i]} - cone.apex[i];
  const int64_t sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // A point exactly at the apex is rejected first, since cosineTo cannot normalise a zero vector;
  // points within 5 units then pass whatever their angle.
  if (sq == 0 || sq > kFarSq) return false;
  if (sq <= kNearSq) return true;
  return cosineTo(d, cone.axis) > (wide ? kWideCos : kNarrowCos);
}

// Returns 5 for an ordinary ped and 7 for one of kPoliceType. A vehicle scores 8 with such a
// driver in seat 0, 6 when it is the player's own or has any occupant, and 9 when it is empty or
// no longer found.
int PlayerTargeting::priority(Game& game, const Ent& ent) {
  if (ent.ref.kind == kPed) return ent.pedType == kPoliceType ? 7 : 5;
  const Vehicle* v = Pedestrians::vehicleById(game, ent.ref.key);
  if (!v) return 9;
  if (v->occupants[0] >= 0) {
    const Pedestrians::Ped* driver = game.peds.find(uint32_t(v->occupants[0]));
    if (driver && driver->type == kPoliceType) return 8;
  }
  if (isOwnVehicle(game, ent.ref)) return 6;
  for (int32_t o : v->occupants) {
    if (o != -1) return 6;
  }
  return 9;
}

int PlayerTargeting::band(const Game& game, const int32_t pos[3]) {
  // The squared distance is divided by kUnit before the thresholds, and the second threshold is
  // twice the first. A scaled value of 3,000,000 falls in band 1.
  const int64_t sq = fixedpoint::distanceSquared(pos, game.player.pos) / kUnit;
  return sq <= 2466133 ? 0 : sq <= 4932266 ? 1 : 2;
}

void PlayerTargeting::keepTarget(Game& game, const Cone& cone) {
  if (target.kind == kNone) return;
  Ent t;
  bool keep = resolve(game, target, t) && t.targetable;
  if (keep) {
    const int64_t sq = fixedpoint::distanceSquared(t.pos, game.player.pos);
    int64_t dot = 0;
    for (int i = 0; i < 3; ++i) dot += (int64_t{t.pos[i]} - game.player.pos[i]) * game.player.facing[i];
    keep = sq <= kFarSq && (dot >= 0 || sq <= kNearSq) && inFireCone(cone, t, true);
  }
  // A kept ped riding in a vehicle is replaced by that vehicle before the own-vehicle check, so a
  // ped in the player's own vehicle leaves no target at all.
  if (keep && t.ref.kind == kPed && t.inVehicle != 0) target = {kVehicle, t.inVehicle};
  if (!keep || isOwnVehicle(game, target)) target = {};
}

template <typename F>
void PlayerTargeting::eachCandidate(Game& game, F&& visit) const {
  Ent e;
  for (size_t i = 0; i < game.peds.peds.size(); ++i) {
    if (resolve(game, {kPed, game.peds.peds[i].key}, e)) visit(e);
  }
  if (game.weapons.currentSlot < 2) return;
  const int32_t own = ownVehicleId(game);
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    const uint32_t id = game.vehicles[i].id;
    if (int64_t(id) == own) continue;
    if (resolve(game, {kVehicle, id}, e)) visit(e);
  }
}

// The skips shared by both choices; the plain cone has no inner sphere.
bool PlayerTargeting::skipCandidate(Game& game, const Cone& cone, const Ent& c) const {
  // Skips the current target, peds inside vehicles (their vehicle is visited instead), the
  // player's vehicle and untargetable entities. The angle test uses < kWideCos, so a cosine of
  // exactly 2048 passes here although inFireCone rejects it.
  if (c.ref == target || (c.ref.kind == kPed && c.inVehicle != 0) || isOwnVehicle(game, c.ref) || !c.targetable) {
    return true;
  }
  int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = int64_t{c.pos[i]} - cone.apex[i];
  const int64_t sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  return sq == 0 || sq > kFarSq || cosineTo(d, cone.axis) < kWideCos;
}

// Keeps only candidates near a point 18.75 units ahead of the player. Each is compared with the
// target as it stands at that moment, so a switch earlier in the pass changes what later
// candidates must beat, and the visiting order (peds before vehicles) matters.
void PlayerTargeting::chooseAutomatically(Game& game, const Cone& cone) {
  int32_t ahead[3];
  for (int i = 0; i < 3; ++i) {
    ahead[i] = int32_t(game.player.pos[i] + ((int64_t{kAhead} * game.player.facing[i]) >> 12));
  }
  eachCandidate(game, [&](const Ent& c) {
    if (skipCandidate(game, cone, c) || fixedpoint::distanceSquared(c.pos, ahead) > kAheadSq) return;
    Ent t;
    if (target.kind == kNone || !resolve(game, target, t)) {
      target = c.ref;
      return;
    }
    const int pc = priority(game, c), pt = priority(game, t);
    const int bt = band(game, t.pos);
    bool better;
    // A ped target in band 0 is given up only when that ped is of kPoliceType and the candidate
    // has priority 6 or better. Any other target loses to a lower priority, or to an equal
    // priority in a nearer band.
    if (t.ref.kind == kPed && bt == 0) {
      better = t.pedType == kPoliceType && pc <= 6;
    } else {
      better = pc < pt || (pc == pt && band(game, c.pos) < bt && bt != 0);
    }
    if (better && (lock.kind == kNone || lock == c.ref)) target = c.ref;
  });
}

void PlayerTargeting::chooseExplicitly(Game& game, const Cone& cone) {
  Ref best;
  int bestPriority = 0;
  if (Ent t; target.kind != kNone && resolve(game, target, t)) {
    best = target;
    bestPriority = priority(game, t);
  }
  // Bands are scanned nearest first, and only a strictly lower priority replaces the best. Ties
  // therefore go to the nearer band, then to the earlier visit: a target of priority 6 loses to a
  // band-0 ped of 5, and a band-1 vehicle of 5 does not then displace that ped.
  for (int b = 0; b < 3; ++b) {
    eachCandidate(game, [&](const Ent& c) {
      if (skipCandidate(game, cone, c) || band(game, c.pos) != b) return;
      const int p = priority(game, c);
      if (best.kind == kNone || p < bestPriority) {
        best = c.ref;
        bestPriority = p;
      }
    });
  }
  if (best.kind != kNone) {
    target = best;
    lock = best;
  }
}

bool PlayerTargeting::handleAiming(Game& game, bool trigger) {
  const bool noLock = game.weapons.currentType() == kWeaponRocketLauncher;
  if (noLock) {
    lock = {};
  } else {
    // The lock is last tick's target, kept only while the trigger is held. It is set before the
    // choosers run, so chooseAutomatically already respects it.
    lock = trigger && target.kind != kNone ? target : Ref{};
  }
  const Cone cone = coneOf(game);
  keepTarget(game, cone);
  chooseAutomatically(game, cone);
  if (!noLock && trigger) chooseExplicitly(game, cone);

  bool result = false;
  int32_t wanted[3] = {game.player.facing[0], game.player.facing[1], game.player.facing[2]};
  Ent t;
  if (!noLock && target.kind != kNone && resolve(game, target, t) && inFireCone(cone, t, false)) {
    if (fixedpoint::distanceSquared(t.pos, game.player.pos) < kCloseSq) {
      for (int i = 0; i < 3; ++i) wanted[i] = t.dir[i];
    } else {
      fixedpoint::spatialUnit4096F(int64_t{t.pos[0]} - game.player.pos[0], int64_t{t.pos[1]} - game.player.pos[1],
                                   int64_t{t.pos[2]} - game.player.pos[2], wanted);
    }
    turning = true;
    result = true;
  }
  if (!result && !turning) {
    for (int i = 0; i < 3; ++i) game.player.aim[i] = game.player.facing[i];
  } else {
    turnAim(game, wanted, result);
  }
  locked = result;
  return result;
}

// The aim turns by a quarter of the remaining angle each tick.
void PlayerTargeting::turnAim(Game& game, const int32_t wanted[3], bool result) {
  int16_t* aim = game.player.aim;
  const int32_t current[3] = {aim[0], aim[1], aim[2]};
  const int16_t h = headingOf(current);
  const int16_t w = headingOf(wanted);
  const int16_t g = fixedpoint::angleDelta(h, w);
  if (!result && std::abs(int32_t{g}) <= 363) turning = false;
  // The int16 cast wraps the heading around the circle. Because g / 4 truncates toward zero, g =
  // 4000 moves the aim 1000 steps, but a gap of 3 steps or less no longer moves it.
  const int32_t heading = int16_t(h - g / 4);
  int32_t xy[2];
  // -sin and cos invert headingOf's atan2(-x, y), so the new heading round-trips. Only x and y are
  // eased; z is copied straight from wanted.
  fixedpoint::planarUnit4096(-fixedpoint::sinTrunc4096F(heading), fixedpoint::cosTrunc4096F(heading), xy);
  aim[0] = int16_t(xy[0]);
  aim[1] = int16_t(xy[1]);
  aim[2] = int16_t(wanted[2]);
}

bool PlayerTargeting::targetInfo(Game& game, int32_t pos[3], int& health) const {
  Ent t;
  if (target.kind == kNone || !resolve(game, target, t)) return false;
  std::copy_n(t.pos, 3, pos);
  health = t.health;
  return true;
}

