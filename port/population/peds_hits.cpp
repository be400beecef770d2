// How peds answer threats and take hits: the reaction rules of their type,
// flight along or off the network, dive rolls (also away from the player's
// car), blows, bullets, fire and blasts, and a rider knocked off a bike.
#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "combat/explosions.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"
#include "game/stats.h"
#include "plugins/plugins.h"
#include "population/peds.h"

namespace {

// Event code sent to plug-ins with the ped's key whenever a ped dies here, from afterHit, fireHit
// or explosion.
constexpr int kPlugInPedKilled = 7;
constexpr int kRollFirst = 60;  // the dive-roll one-shot pair (60, 61)
constexpr int kRollSecond = 61;
constexpr int32_t kRollCone = 2896;  // cos 45 degrees, 4.12
constexpr int32_t kRollSideLimit = -0xB50000;
constexpr int32_t kRollSpeed = 20;  // units per second along the dive
constexpr int64_t kRollStopSquared = 0x400000;  // 0.5 unit/s, squared
// Two units in 20.12 is 8192, and 8192 squared is this value; it is the reach at which a flight
// target or aim counts as reached.
constexpr int64_t kTwoUnitsSquared = 0x4000000;
constexpr int32_t kFleeFreeDistance = 819200;  // 200 units
// A 25-unit radius in 20.12, squared, measured in three dimensions against the player's position.
constexpr int64_t kEvadeRangeSquared = int64_t{25 * 4096} * (25 * 4096);
constexpr int64_t kEvadeSpeedSquared = int64_t{25600} * 25600;  // 6.25 units/s
constexpr int32_t kEvadeTime = 0x1DFFF;
constexpr int kHitClassNoBlood = 29;

// 16-bit angle of a plan direction (x, y), the walk's float convention.
int16_t angleOf(float x, float y) {
  // x comes first in atan2f, so angle 0 points along +y. The result is truncated towards zero
  // before the 16-bit cast.
  return static_cast<int16_t>(static_cast<int32_t>(std::trunc(::atan2f(x, y) * 10430.0f)));
}

// ⌊4096 sin a⌋ with the game's radians per angle unit.
int32_t sinFloor4096(int32_t angle) {
  // floor, not trunc, so a negative value such as -2047.3 becomes -2048.
  return int32_t(std::floor(4096.0f * std::sin(float(angle) * 9.587378e-5f)));
}

// Blood drops of a blow by attack kind and damage.
int meleeBlood(int attackKind, int damage, int hitClass) {
  switch (attackKind) {
    case 0:
      if (hitClass == kHitClassNoBlood) return 0;
      // The draw is made only when blood is shown for kind 0; removing it would change every later
      // value of that stream.
      Rand16Critical(2);  // drawn and dropped
      return 4;
    // Damage 4 gives no blood and 5 gives 15; bulletBlood's `damage < 5` splits integers the same
    // way.
    case 1: return damage <= 4 ? 0 : 15;
    case 2: return 15;
    case 3: case 4: case 5: case 12: case 13: return 0;
    default: return 1;
  }
}

// Blood drops of a bullet by attack kind and damage.
int bulletBlood(int attackKind, int damage, int hitClass) {
  // The same table as meleeBlood, but kind 0 makes no draw here.
  switch (attackKind) {
    case 0: return hitClass == kHitClassNoBlood ? 0 : 4;
    case 1: return damage < 5 ? 0 : 15;
    case 2: return 15;
    case 3: case 4: case 5: case 12: case 13: return 0;
    default: return 1;
  }
}


}  // namespace

int Pedestrians::reactionFor(const Ped& ped, int k, bool byPlayer) const {
  const Record* rec = record(ped.type, ped.subType);
  // No record or an empty rule list gives reaction 0 without any draw.
  if (!rec || rec->reactions.empty()) return 0;
  int chosen = -1;
  for (const ReactionRule& rule : rec->reactions) {
    if (rule.stimulus != k && rule.stimulus != 9) continue;
    // Rules are tried in file order and each matching one costs a draw, so the number of draws
    // depends on the list; the first rule that passes wins and later rules are not tried.
    if (Rand32Critical(100) <= rule.chance) {
      chosen = rule.reaction;
      break;
    }
  }
  if (chosen < 0) return 0;

  // A cop provoked by the player with stimulus 0 or 4 is held calm, which turns most results into
  // 0.
  const bool cp = ped.type == kPoliceType && byPlayer;
  const bool m = k == 0 || k == 4;
  const bool calm = cp && m;
  const bool seated = ped.vehicle != 0;
  const bool modelled = ped.body.model != 0;
  switch (chosen) {
    case 3:
      // On foot, code 3 gives 2 only when the record's variantA is set and the ped has a model,
      // else 1; a seated driver gets 3 and any other seat gets 0.
      if (!seated) return calm ? 0 : (rec->variantA && modelled ? 2 : 1);
      if (ped.seat == 0) return calm ? 0 : 3;
      return 0;
    case 1:
      // A seated ped facing stimulus 0 or 5 makes a second draw and answers 1 only when it is
      // below 11. A cop hit by the player with stimulus 0 still makes the draw but gets 0.
      if (!seated || (k != 0 && k != 5)) return calm ? 0 : 1;
      {
        const int answer = Rand16Critical(100) < 11 ? 1 : 0;
        return cp && k == 0 ? 0 : answer;
      }
    default:
      if (calm) return 0;
      if (modelled) return chosen;
      // Without a model, codes 2, 4 and 5 become 1, so only modelled peds dive-roll; other codes
      // pass through unchanged.
      return chosen == 2 || chosen == 4 || chosen == 5 ? 1 : chosen;
  }
}

void Pedestrians::react(Game& game, Ped& ped, int kind, const int* from, uint32_t source, bool byPlayer) {
  // Dead or lying peds, peds already fleeing or rolling, and puppets ignore every stimulus.
  if (ped.deathTicks >= 0 || ped.fleeing || ped.rollTicks >= 0 || ped.puppet) return;
  if (kind >= 0) {
    const int r = reactionFor(ped, kind, byPlayer);
    // Reaction 5 rolls directly away from `from`. Only 1, 2 and 4 go on to flee, and any other
    // code does nothing.
    if (r == 5) {
      const double dx = double(ped.body.pos[0]) - from[0], dy = double(ped.body.pos[1]) - from[1];
      const double length = std::sqrt(dx * dx + dy * dy);
      // When the threat sits exactly on the ped, the roll goes along +y.
      int32_t d[2] = {0, 4096};
      if (length != 0.0) {
        d[0] = int32_t(std::trunc(dx * 4096.0 / length));
        d[1] = int32_t(std::trunc(dy * 4096.0 / length));
      }
      startRoll(ped, d);
      return;
    }
    if (r != 1 && r != 2 && r != 4) return;
  }

  ped.fleeing = 1;
  ped.fleeFree = 0;
  std::copy_n(from, 3, ped.fleeFrom);
  ped.fleeSource = source;
  ped.fleeAim[0] = ped.fleeAim[1] = 0;
  // Clearing evaded lets evade start one more roll during this flight.
  ped.evaded = 0;

  int32_t a[3], b[3];
  // Without a link whose two nodes both have positions, the flight runs off the network and
  // fleeStep aims it.
  if (!ped.from.valid() || !nodeAt(game, ped.from, a) || !nodeAt(game, ped.to, b)) {
    ped.fleeFree = 1;
    return;
  }
  // Head for whichever node of the link lies more away from the threat.
  const int32_t* p = ped.body.pos;
  // Each node's offset from the ped is projected onto the away vector. With the threat at the
  // origin, the ped at x 10, a at 0 and b at 20, toB is 100 and toA is -100, so the ped keeps
  // heading to b.
  const int64_t awayX = int64_t{p[0]} - from[0], awayY = int64_t{p[1]} - from[1];
  const int64_t toB = (int64_t{b[0]} - p[0]) * awayX + (int64_t{b[1]} - p[1]) * awayY;
  const int64_t toA = (int64_t{a[0]} - p[0]) * awayX + (int64_t{a[1]} - p[1]) * awayY;
  if (toB < toA) {
    // Swapping keeps `to` as the node being walked to, so advancing works unchanged.
    std::swap(ped.from, ped.to);
    std::copy_n(a, 2, ped.target);
  } else {
    std::copy_n(b, 2, ped.target);
  }
}

void Pedestrians::clearFlight(Ped& ped) {
  // Only the active flight fields are cleared; the pending ones set by fleeFromVehicle stay as
  // they are.
  ped.fleeing = 0;
  ped.fleeFree = 0;
  std::fill(std::begin(ped.fleeFrom), std::end(ped.fleeFrom), 0);
  ped.fleeSource = 0;
  std::fill(std::begin(ped.fleeAim), std::end(ped.fleeAim), 0);
}

void Pedestrians::fleeFromVehicle(Game& game, Ped& ped, Vehicle& vehicle, const int* from, uint32_t source) {
  if (ped.vehicle != vehicle.id || vehicle.id == 0 || ped.exiting) return;
  // The threat is stored as pending and the seat's exit is started; the flight itself does not
  // start here.
  ped.pendingFlee = 1;
  std::copy_n(from, 3, ped.pendingFrom);
  ped.pendingSource = source;
  exitOccupant(game, vehicle, ped.seat, true);
}

void Pedestrians::fleeStep(Game& game, Ped& ped) {
  if (ped.fleeSource != 0) {
    // When the source vehicle no longer exists, fleeFrom keeps the last position it had.
    if (const Vehicle* v = vehicleById(game, ped.fleeSource)) std::copy_n(v->pos, 3, ped.fleeFrom);
  }
  if (!ped.fleeFree && fixedpoint::planDistanceSquared(ped.body.pos, ped.target) <= kTwoUnitsSquared) {
    int32_t at[3];
    int32_t d[2] = {0, 0};
    // If `to` has no position, the preferred direction stays zero but is still passed to nextNode.
    if (nodeAt(game, ped.to, at)) {
      d[0] = at[0] - ped.fleeFrom[0];
      d[1] = at[1] - ped.fleeFrom[1];
      fixedpoint::planUnit4096(d[0], d[1]);
    }
    NodeRef next;
    int32_t nextAt[3];
    if (nextNode(game, ped.to, ped.fleeFrom, d, next) && nodeAt(game, next, nextAt)) {
      std::copy_n(nextAt, 2, ped.target);
      // The link moves one node on, so the next arrival picks the node after `next`.
      ped.from = ped.to;
      ped.to = next;
    } else {
      ped.fleeFree = 1;
    }
  }
  if (ped.fleeFree) {
    const bool noAim = ped.fleeAim[0] == 0 && ped.fleeAim[1] == 0;
    // An aim at (0, 0) counts as unset. A new aim is placed 200 units straight away from the
    // threat, along +y when the two coincide.
    if (noAim || fixedpoint::planDistanceSquared(ped.body.pos, ped.fleeAim) <= kTwoUnitsSquared) {
      const double dx = double(ped.body.pos[0]) - ped.fleeFrom[0], dy = double(ped.body.pos[1]) - ped.fleeFrom[1];
      const double length = std::sqrt(dx * dx + dy * dy);
      const double ux = length == 0.0 ? 0.0 : dx / length, uy = length == 0.0 ? 1.0 : dy / length;
      ped.fleeAim[0] = ped.body.pos[0] + int32_t(std::trunc(ux * kFleeFreeDistance));
      ped.fleeAim[1] = ped.body.pos[1] + int32_t(std::trunc(uy * kFleeFreeDistance));
    }
    std::copy_n(ped.fleeAim, 2, ped.target);
  }
  // Every flight step runs at speed class 3 with sprint set.
  gotoTarget(game, ped, ped.target, 3, true);
}

void Pedestrians::startRoll(Ped& ped, const int32_t direction[2]) {
  const int16_t a = angleOf(float(direction[0]), float(direction[1]));
  const int32_t dx = sinFloor4096(a);
  const int32_t dy = sinFloor4096(int32_t(a) + 0x4000);
  const int16_t* f = ped.body.facing;
  // Facing and the unit direction are 4.12 values, so the product shifted by 12 is the cosine in
  // 4.12, which is compared against the cone.
  const int32_t k = int32_t((int64_t{dx} * f[0] + int64_t{dy} * f[1]) >> 12);
  uint8_t kind;
  int16_t heading;
  // Within the cone the roll is forward (kind 0); against it, backward (kind 3) with the heading
  // turned half round; otherwise the sign of the cross product picks side kind 2 or 1, facing
  // across the dive.
  if (k > kRollCone) {
    kind = 0;
    heading = a;
  } else if (k < -kRollCone) {
    kind = 3;
    heading = int16_t(int32_t(a) + 0x7FFF);
  } else if (int64_t{dx} * f[1] - int64_t{f[0]} * dy < kRollSideLimit) {
    kind = 2;
    heading = angleOf(float(dy), float(-dx));
  } else {
    kind = 1;
    heading = angleOf(float(-dy), float(dx));
  }
  ped.body.setHeading(heading);
  ped.body.playOneShot(kRollFirst, kRollSecond, false, false);
  ped.body.rollDirection = kind;
  for (int32_t& v : ped.body.vel) v = 0;
  // A unit dx of 4096 gives 81920, which is 20 units in 20.12. The body's own velocity is zeroed
  // because roll writes it each tick.
  ped.rollVelocity[0] = kRollSpeed * dx;
  ped.rollVelocity[1] = kRollSpeed * dy;
  ped.rollTicks = 0;
}

bool Pedestrians::roll(Game& game, Ped& ped) {
  if (ped.rollTicks < 0) return false;
  ++ped.rollTicks;
  int64_t v[2] = {ped.rollVelocity[0], ped.rollVelocity[1]};
  const int64_t vv = v[0] * v[0] + v[1] * v[1];
  if (vv < kRollStopSquared) {
    v[0] = v[1] = 0;
  } else {
    // Drag grows with speed. For (81920, 0), vv >> 12 is 1638400, giving f = 531 after the steps,
    // so the velocity falls to 71300. Below the stop threshold the velocity is set to 0.
    const int64_t f = std::clamp<int64_t>((((vv >> 12) * 17 >> 9) * 5) >> 9, 40, 4014);
    for (int64_t& c : v) c = (c * (4096 - f)) >> 12;
  }
  for (int i = 0; i < 2; ++i) ped.body.vel[i] = ped.rollVelocity[i] = int32_t(v[i]);
  ped.acted = 1;
  // The roll ends when the one-shot animation finishes, not when it stops moving, and true is
  // still returned on that last tick.
  if (ped.body.stepOneShot(&game.pedSprites)) ped.rollTicks = -1;
  return true;
}

int Pedestrians::evade(Game& game, Ped& ped) {
  if (game.playerVehicle < 0 || size_t(game.playerVehicle) >= game.vehicles.size()) return 0;
  int64_t dd = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t d = int64_t{ped.body.pos[i]} - game.player.pos[i];
    dd += d * d;
  }
  if (dd > kEvadeRangeSquared) return 0;
  // Only one roll per flight; after it, evade just asks the walk to hurry.
  if (ped.evaded) return 1;
  const Vehicle& car = game.vehicles[size_t(game.playerVehicle)];
  TrafficAvoidance::Intercept hit;
  // A roll needs a predicted hit within kEvadeTime by the player's car itself, not by a body. A
  // missing intercept still returns 1.
  if (!game.traffic.avoidance.interceptPed(game, ped.key, hit) || hit.time > kEvadeTime || hit.threatIsBody || hit.threatUid != car.id) {
    return 1;
  }
  int64_t speed = 0;
  for (int32_t c : car.vel) speed += int64_t{c} * c;
  if (speed <= kEvadeSpeedSquared) return 1;
  // orient[3..5] is taken as the car's forward axis, so a ped at or behind the car's centre never
  // rolls.
  const int64_t ahead = int64_t{car.orient[3]} * (int64_t{ped.body.pos[0]} - car.pos[0]) +
                        int64_t{car.orient[4]} * (int64_t{ped.body.pos[1]} - car.pos[1]) +
                        int64_t{car.orient[5]} * (int64_t{ped.body.pos[2]} - car.pos[2]);
  if (ahead <= 0) return 1;
  // The side draw happens only after every check passes, and the dive runs along ±orient[0..1].
  const int32_t side = Rand16Critical(2) != 0 ? -1 : 1;
  const int32_t direction[2] = {side * car.orient[0], side * car.orient[1]};
  startRoll(ped, direction);
  ped.evaded = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// Hits

namespace {

// A puppet is never hurt here: the hits only count for the network.
void countPuppetHit(Game& game, Pedestrians::Ped& ped, int damage, bool byPlayer, int bloodByPlayer) {
  // Player hits add blood (1 for a blow, 5 for a bullet) and uncapped damage; other hits count
  // only for a local puppet on the host, only when positive, and are capped.
  if (byPlayer) {
    ped.damageByPlayer += damage;
    game.addBlood(ped.body.pos, bloodByPlayer);
  } else if (!ped.remote && game.multiplayer.role == MultiplayerWorld::Host && damage > 0) {
    ped.damageByOthers = int32_t(std::min<int64_t>(int64_t{ped.damageByOthers} + damage, 65535));
  }
}

// Seated, dying, lying or dead peds take no hits.
bool ignoresHits(const Pedestrians::Ped& ped) {
  return ped.vehicle != 0 || ped.body.seated || ped.deathTicks >= 0 || ped.body.dead;
}

}  // namespace

// The end of a blow or a bullet once its damage is dealt: the death or the
// reaction, with their statistics.
void Pedestrians::afterHit(Game& game, Ped& ped, bool killed, const int* from, int attackKind, int hitClass,
                           bool byPlayer) {
  if (killed) {
    // deathTicks 0 starts the lying count and cancels a roll in progress.
    ped.deathTicks = 0;
    ped.rollTicks = -1;
    TheSound().pedDeath(ped.body.pos, ped.voice, false);
    if (byPlayer) {
      Stats_PedKilledByPlayer(game, ped.subType);
      // Kind 0 consumes one draw whether or not the player was the killer.
      if (attackKind == 0) Rand32Critical(100);  // drawn and dropped
      Stats_PlayerDamage(game, 0, attackKind, hitClass);
    } else if (attackKind == 0) {
      Rand32Critical(100);  // drawn and dropped
    }
    Plugins_EmitEvent(kPlugInPedKilled, 0, -1, int(ped.key));
    return;
  }
  // A survivor treats the hit as stimulus 0 from `from` with no source; react may then flee, roll
  // or do nothing.
  react(game, ped, 0, from, 0, byPlayer);
  if (attackKind == 0) Rand32Critical(100);  // drawn and dropped
  // The survivor's remaining health is passed where a death passes 0.
  if (byPlayer) Stats_PlayerDamage(game, ped.body.health, attackKind, hitClass);
}

void Pedestrians::meleeHit(Game& game, Ped& ped, int damage, int attackKind, const int* from, int hitClass,
                           bool byPlayer) {
  if (ignoresHits(ped)) return;
  if (ped.puppet) {
    countPuppetHit(game, ped, damage, byPlayer, 1);
    return;
  }
  // Negative damage becomes 1; zero stays 0.
  if (damage < 0) damage = 1;
  const bool killed = ped.body.takeDamage(damage, false);
  TheSound().fightGrunt(ped.key, ped.body.pos, ped.body.model != 0, false, false);
  game.addBlood(ped.body.pos, meleeBlood(attackKind, damage, hitClass));
  afterHit(game, ped, killed, from, attackKind, hitClass, byPlayer);
}

void Pedestrians::bulletHit(Game& game, Ped& ped, int damage, const int*, int hitClass, const int* from,
                            int attackKind, bool byPlayer) {
  // A player's bullet on a non-puppet counts before the ignore check, so hits on seated or dead
  // peds still count; for a puppet it counts only after that check.
  if (byPlayer && !ped.puppet) game.stats.add(StatField::bulletHits, 1);
  if (ignoresHits(ped)) return;
  if (ped.puppet) {
    if (byPlayer) game.stats.add(StatField::bulletHits, 1);
    countPuppetHit(game, ped, damage, byPlayer, 5);
    return;
  }
  if (damage < 0) damage = 1;
  const bool killed = ped.body.takeDamage(damage, false);
  TheSound().bulletHitPed(game, ped.key);
  game.addBlood(ped.body.pos, bulletBlood(attackKind, damage, hitClass));
  afterHit(game, ped, killed, from, attackKind, hitClass, byPlayer);
}

void Pedestrians::fireHit(Game& game, Ped& ped, int damage, const int* from) {
  // Fire makes no blood and keeps no statistics; a survivor always reacts as if hit by the player,
  // so the police calm rule applies.
  if (ignoresHits(ped) || ped.puppet) return;
  if (ped.body.takeDamage(damage < 0 ? 1 : damage, false)) {
    ped.deathTicks = 0;
    ped.rollTicks = -1;
    TheSound().pedDeath(ped.body.pos, ped.voice, false);
    Plugins_EmitEvent(kPlugInPedKilled, 0, -1, int(ped.key));
    return;
  }
  react(game, ped, 0, from, 0, true);
}

void Pedestrians::explosion(Game&, const ExplosionBlast& blast) {
  std::vector<uint32_t> struck;
  for (Ped& ped : peds) {
    if (ped.vehicle != 0 || ped.body.dead) continue;
    int damage = 0;
    if (!blast.pedHit(ped.body.pos, false, damage)) continue;
    int32_t offset[3];
    for (int i = 0; i < 3; ++i) offset[i] = ped.body.pos[i] - blast.centre[i];
    // A ped thrown but alive is also set lying, so later stimuli are ignored.
    const bool thrown = ped.body.explosionHit(damage, offset);
    // The death sound plays only for the dead, not for the thrown.
    if (ped.body.dead) TheSound().pedDeath(ped.body.pos, ped.voice, false);
    if (ped.body.dead || thrown) {
      ped.deathTicks = 0;
      ped.rollTicks = -1;
      struck.push_back(ped.key);
    }
  }
  // Plug-in events are sent only after every ped has been hit.
  for (uint32_t key : struck) Plugins_EmitEvent(kPlugInPedKilled, 0, -1, int(key));
}

void Pedestrians::knockOffDriver(Game& game, Vehicle& vehicle, const int* from) {
  auto it = std::find_if(peds.begin(), peds.end(), [&](const Ped& p) {
    // The first non-puppet in seat 0 of this vehicle; a vehicle id of 0 never matches.
    return p.vehicle == vehicle.id && vehicle.id != 0 && p.seat == 0 && !p.puppet;
  });
  if (it == peds.end()) return;
  Ped& ped = *it;
  // The driver slot is cleared only while it still holds this ped's key.
  if (vehicle.occupants[0] == int32_t(ped.key)) vehicle.occupants[0] = -1;
  ped.vehicle = 0;
  ped.seat = -1;
  ped.exiting = 0;
  ped.body.seated = 0;
  ped.body.hidden = 0;
  std::copy_n(vehicle.pos, 3, ped.body.pos);
  // The rider starts at the vehicle's position dropped to the ground, with no velocity, before the
  // knock is applied.
  ped.body.placeOnGround(&game.collision);
  for (int32_t& v : ped.body.vel) v = 0;
  if (ped.body.knockedOff(from) || ped.body.dead) {
    ped.deathTicks = 0;
    ped.rollTicks = -1;
  }
  game.addBlood(ped.body.pos, 1);
  if (ped.body.dead) {
    TheSound().pedDeath(ped.body.pos, ped.voice, false);
  } else {
    // If the knock set deathTicks, react returns at once, so only an upright rider flees or rolls.
    react(game, ped, 0, vehicle.pos, 0, true);
  }
}
