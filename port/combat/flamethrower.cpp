/*
 * Runs the player's flamethrower. Each fired tick spawns a flame particle along the aim, sweeps a
 * sphere to find a wall, and sets on fire the first ped in the flame's cone, or else one vehicle.
 * FlameThrower_Update runs earlier in the frame than FlameThrower_Fire, and FlameThrower_Jet runs
 * after it. The three share state on the Weapon: the flameFlags bits, blockedLength, the emitter,
 * the jet heading, the random history and the jet vertices. FlameEmitter moves and fades the
 * particles, holds them at a wall, and sheds smoke puffs into a new SmokeEmitter on each pass.
 * FlameThrower_RenderJet draws the strip the jet built.
 */
#include "combat/flamethrower.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/sound.h"
#include "combat/fire.h"
#include "combat/weapons.h"
#include "base/fixedpoint.h"
#include "combat/projectiles.h"
#include "game/game.h"
#include "base/random.h"
#include "population/peds.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"

namespace {

constexpr int32_t kUnit = 4096;
constexpr int kFlamethrower = 16;
constexpr int kFlameLoopEvent = 36;
constexpr int kJetSprite = 2;
constexpr int32_t kConeHalf = 3640;     // 20 degrees
constexpr int32_t kHeightReach = 0x1DFFF;  // 7.5 units
constexpr int32_t kNozzleSphere = 819;  // 0.2 units
// flameFlags bits: blocked by the last shot, fired since the last update, and jet heading known.
// The low four bits count the frames left of a bent jet.
constexpr uint8_t kBlocked = 0x80, kFired = 0x20, kHasHeading = 0x10, kBendTicks = 0x0F;

// Division rounding toward negative infinity: -7 by 2 gives -4, where / gives -3.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t length2(int64_t x, int64_t y, int64_t z = 0) { return x * x + y * y + z * z; }

// The 16-bit angle of a plan direction, atan2(-x, y) in 16-bit units,
// truncated and clamped.
int32_t planAngle(int64_t x, int64_t y) {
  const double a = std::atan2(-double(x), double(y)) * 10430.378;
  return int32_t(std::clamp(std::trunc(a), -32768.0, 32767.0));
}

// Types up to 4, and the taser, spend no ammo.
bool usesAmmo(const Weapon& weapon) { return weapon.type > 4 && weapon.type != kWeaponTaser; }

bool sphereStatics(Collision& collision, const int32_t* from, const int32_t* to, int32_t radius, int32_t* hit) {
  int32_t normal[3];
  return Projectiles_SphereStatics(collision, from, to, radius, hit, normal);
}

// The cone test of the flame against a body at p, from the emitter's
// origin along `heading` with squared reach R (in 1/4096 units²).
bool inFlame(const int32_t* origin, const int32_t* p, int64_t reach2, int32_t heading) {
  // Height is gated first. Then distance compares |d|²/4096 with reach2, and finally the plan
  // angle must be within 20 degrees of the heading.
  const int64_t dx = int64_t(p[0]) - origin[0], dy = int64_t(p[1]) - origin[1], dz = int64_t(p[2]) - origin[2];
  if (std::llabs(dz) > kHeightReach) return false;
  if (length2(dx, dy, dz) / 4096 >= reach2) return false;
  return std::abs(int32_t(fixedpoint::angleDelta(planAngle(dx, dy), heading))) <= kConeHalf;
}

// Whole steps of `speed` before a flame meets the wall `remaining` away,
// counted along the flame's own motion: the nozzle sits above the line that
// found the wall, and that height is no way towards it.
int64_t stepsToWall(const int32_t* speed, int64_t step2, const int* remaining) {
  // Projects the gap onto the step and divides by the squared step. Speed (1000,0,0) and remaining
  // (5000,0,2000) give 5 steps; a gap behind the flame gives 0.
  const int64_t along =
      int64_t(remaining[0]) * speed[0] + int64_t(remaining[1]) * speed[1] + int64_t(remaining[2]) * speed[2];
  return std::max<int64_t>(along, 0) / step2;
}

// A flame at or past its stop life has reached the wall: it loses its
// horizontal motion.
void holdAtWall(Particle& p) {
  // fade 0 marks an open shot, which is never held.
  if (p.fade == 0 || int(p.life) > p.fade) return;
  p.vx = 0;
  p.vy = 0;
}

}  // namespace

// FlameEmitter --------------------------------------------------------------

FlameEmitter::FlameEmitter(const int* pos) : Emitter(pos, 20, 81920, 11, false) { additive = true; }

void FlameEmitter::addParticle(const int* dir, const int* offset, short size, bool blocked, const int* remaining) {
  // The template particle is built once per emitter and reused, so fields not set below, such as
  // angle, carry over from the previous flame. Growth is about 0.3 of the size (1229/4096) per
  // step.
  if (!templateReady) {
    flame = Particle{};
    flame.colour = 0x7FFF;
    flame.life = 50;
    flame.alpha = 1;
    flame.size = int16_t(int64_t(size) * invScale / 4096);
    flame.growth = int16_t((int64_t(invScale) * size * 1229) >> 24);
    templateReady = true;
  }
  int32_t speed[3];
  // A flame step is 0.6 of the direction (2457/4096).
  for (int i = 0; i < 3; ++i) speed[i] = int32_t((int64_t(dir[i]) * 2457) >> 12);
  flame.vx = int16_t(converted(speed[0]));
  flame.vy = int16_t(converted(speed[1]));
  flame.vz = int16_t(converted(speed[2]));

  // The life at which the flame reaches the wall (life drops by 2 a step);
  // 0 for an open shot.
  int stopLife = 0;
  const int64_t step2 = length2(speed[0], speed[1], speed[2]);
  // A flame that does not move never reaches the wall.
  if (blocked && step2 > 0)
    stopLife = int(std::clamp<int64_t>(50 - 2 * stepsToWall(speed, step2, remaining), -128, 127));
  // Life starts at 50, so 5 steps to the wall give a stopLife of 40. The clamp keeps it within
  // int8.
  flame.fade = int8_t(stopLife);
  holdAtWall(flame);

  // The offset turns sideways by a random amount of up to a quarter of itself, either way, so
  // successive flames spread.
  const int64_t r = int64_t(Rand32NonCritical(8192)) - 4096;
  flame.x = int16_t(converted(offset[0] - floorDiv(int64_t(offset[1]) * r, 16384)));
  flame.y = int16_t(converted(offset[1] + floorDiv(int64_t(offset[0]) * r, 16384)));
  flame.z = int16_t(converted(offset[2]));

  const int32_t w = int32_t(Rand16NonCritical(32768));
  // Each flame's angle takes the opposite side from the previous flame's. Spin is up to 5460 one
  // way or 16383 the other.
  if (int16_t(flame.angle) > 0) {
    flame.angle = uint16_t(-w);
    flame.spin = int16_t(-int32_t(Rand16NonCritical(5461)));
  } else {
    flame.angle = uint16_t(w);
    flame.spin = int16_t(Rand16NonCritical(16384));
  }
  addFromData(flame);
}

void FlameEmitter::updateParticle(Particle& p) {
  // Life falls 2 a step from 50. Above 22 the colour darkens, blue fastest, and alpha climbs by 10
  // to 31. From 22 down, alpha falls 5 a step, and the flame dies on the step after its alpha
  // drops below 6, the seventh fading step from 31.
  p.x = int16_t(p.x + p.vx);
  p.y = int16_t(p.y + p.vy);
  p.z = int16_t(p.z + p.vz);
  p.angle = uint16_t(p.angle + p.spin);
  p.life = uint16_t(p.life - 2);
  p.size = int16_t(p.size + p.growth);
  if (p.life > 22) {
    uint16_t red = p.colour & 31, green = (p.colour >> 5) & 31, blue = (p.colour >> 10) & 31;
    if (red >= 3) red = uint16_t(red - 2);
    if (green > 4) green = uint16_t(green - 4);
    if (blue > 6) blue = uint16_t(blue - 6);
    p.colour = uint16_t(red | (green << 5) | (blue << 10));
    p.alpha = uint8_t(std::min(p.alpha + 10, 31));
  } else {
    const uint8_t previous = p.alpha;
    p.alpha = uint8_t(std::max(p.alpha - 5, 0));
    if (previous < 6) {
      kill(p);
      return;
    }
    // Life 0 is raised to 4 so the unsigned counter does not wrap into the bright range on the
    // next step.
    if (p.life <= 1) p.life |= 4;
  }
  // At life 24, one flame in four that lies within 6 units of the focus on every axis leaves a
  // grey puff. The puff is moved from emitter-relative to focus-relative coordinates.
  if (p.life == 24) {
    int32_t toFocus[3];
    bool near = true;
    for (int i = 0; i < 3; ++i) {
      toFocus[i] = converted(int64_t(focus[i]) - origin[i]);
      near = near && toFocus[i] >= -6 * kUnit && toFocus[i] <= 6 * kUnit;
    }
    if (near && Rand16NonCritical(4) == 0) {
      Particle puff = p;
      puff.colour = 0x3DEF;
      puff.x = int16_t(p.x - toFocus[0]);
      puff.y = int16_t(p.y - toFocus[1]);
      puff.z = int16_t(p.z - toFocus[2]);
      smoke.push_back(puff);
    }
  }
  holdAtWall(p);
}

void FlameEmitter::process(unsigned clock) {
  // smoke is refilled during this pass's particle updates. Any puffs go to a new smoke emitter at
  // the focus, which is appended to the particle system.
  smoke.clear();
  Emitter::process(clock);
  if (smoke.empty()) return;
  auto puffs = std::make_unique<SmokeEmitter>(focus, int(smoke.size()));
  puffs->finished = 1;
  for (const Particle& puff : smoke) puffs->addFromData(puff);
  TheParticles().append(std::move(puffs));
}

// Aim helpers ---------------------------------------------------------------

void tweakDirection(const Game& game, int* dir) {
  // A target more than 205 away in plan (|dx|+|dy|, about 0.05 units) replaces dir with the 3D
  // unit vector toward it. Otherwise dir is left as passed.
  int32_t target[3];
  int health = 0;
  // The lookup only reads the game.
  if (!game.targeting.targetInfo(const_cast<Game&>(game), target, health)) return;
  const int64_t dx = int64_t(target[0]) - game.player.pos[0], dy = int64_t(target[1]) - game.player.pos[1];
  if (std::llabs(dx) + std::llabs(dy) < 205) return;
  fixedpoint::spatialUnit4096F(dx, dy, int64_t(target[2]) - game.player.pos[2], dir);
}

// Moves pos 1.5 units along dir: the 4096-scaled unit vector times 3/2.
void tweakOrigin(int* pos, const int* dir) {
  int32_t unit[3];
  fixedpoint::spatialUnit4096F(dir[0], dir[1], dir[2], unit);
  for (int i = 0; i < 3; ++i) pos[i] += int32_t(floorDiv(3 * int64_t(unit[i]), 2));
}

// Firing --------------------------------------------------------------------

namespace {

// The trigger tick proper; false when it ended before a hit was tried.
void fireFlame(Game& game, Weapon& weapon) {
  // The click sounds on the shot that spends the last unit. At 0 the weapon enters the empty-click
  // state and nothing spawns.
  if (usesAmmo(weapon)) {
    if (weapon.ammo == 1) TheSound().playerEvent(kEmptyClickSfx.event, kEmptyClickSfx.volume, kEmptyClickSfx.range);
    if (weapon.ammo == 0) {
      weapon.setState(Weapon::kEmptyClick, 0);
      return;
    }
  }
  // Volume rises 16 a shot to at most 127, and FlameThrower_Update takes 8 back each tick, so a
  // held trigger nets +8 a tick.
  weapon.flameVolume = int8_t(std::min<int>(weapon.flameVolume, 111) + 16);
  TheSound().playerEvent(kFlameLoopEvent, weapon.flameVolume, 200);

  const Player& player = game.player;
  int32_t dir[3] = {player.aim[0], player.aim[1], 0};
  tweakDirection(game, dir);
  // The flame starts 2 units ahead and 1 up, then 1.5 more along dir. The wall sweep runs from 2
  // units above the player to 10 units of dir past that start.
  int32_t offset[3] = {2 * dir[0], 2 * dir[1], kUnit};
  tweakOrigin(offset, dir);
  const int32_t base[3] = {player.pos[0], player.pos[1], player.pos[2] + 2 * kUnit};
  int32_t to[3];
  for (int i = 0; i < 3; ++i) to[i] = player.pos[i] + offset[i] + 10 * dir[i];

  weapon.flameFlags &= uint8_t(~kBlocked);
  int32_t remaining[3] = {};
  int32_t hit[3];
  const bool contact = sphereStatics(game.collision, base, to, kNozzleSphere, hit);
  // blockedLength holds the wall distance in 1/128 units (|q|/32). A wall nearer than the start
  // pulls the start onto it, which leaves remaining at zero.
  if (contact) {
    const int32_t q[3] = {hit[0] - base[0], hit[1] - base[1], hit[2] - base[2]};
    weapon.flameFlags |= kBlocked;
    weapon.blockedLength = int16_t(fixedpoint::isqrt64(length2(q[0], q[1], q[2])) / 32);
    if (length2(q[0], q[1], q[2]) < length2(offset[0], offset[1], offset[2])) std::copy_n(q, 3, offset);
    for (int i = 0; i < 3; ++i) remaining[i] = q[i] - offset[i];
  }

  FlameEmitter* emitter = weapon.flameEmitter.get();
  if (!emitter) {
    // The first tick of a burst only lights the flame.
    emitter = static_cast<FlameEmitter*>(TheParticles().append(std::make_unique<FlameEmitter>(player.pos)));
    emitter->finished = 1;
    weapon.flameEmitter = emitter;
    emitter->setPos(base);
    emitter->addParticle(dir, offset, 4096, contact, remaining);
    weapon.reduceAmmo(1);
    return;
  }
  emitter->setPos(base);
  emitter->addParticle(dir, offset, 4096, contact, remaining);

  const int32_t heading = planAngle(player.aim[0], player.aim[1]);
  int64_t reach = weaponrec::range(Weapons_Info(kFlamethrower));
  // A blocked reach is the wall distance turned back into 4.12 (length*32). A length above 4095
  // ends the tick after spending ammo, without testing bodies.
  if (weapon.flameFlags & kBlocked) {
    if (weapon.blockedLength > 4095) {
      weapon.reduceAmmo(1);
      return;
    }
    if (weapon.blockedLength >= 0) reach = int64_t(weapon.blockedLength) * 32;
  }
  // The squared reach is divided by 4096 to match the scale inFlame uses.
  const int64_t reach2 = reach * reach / 4096;

  // The first ped that is on foot, alive, not burning and in the cone is set on fire and ends the
  // tick, so vehicles are skipped that tick. Otherwise at most one vehicle that is not the
  // player's catches fire, takes the weapon's damage and reacts.
  for (Pedestrians::Ped& ped : game.peds.peds) {
    if (ped.vehicle != 0 || ped.deathTicks >= 0 || ped.body.dead || Fires_PedOnFire(game, ped.key)) continue;
    if (!inFlame(emitter->origin, ped.body.pos, reach2, heading)) continue;
    Fires_SetPedOnFire(game, ped.key);
    weapon.reduceAmmo(1);
    return;
  }
  for (size_t i = 0; i < game.vehicles.size(); ++i) {
    Vehicle& vehicle = game.vehicles[i];
    if (vehicle.dead || int32_t(i) == game.playerVehicle || Fires_VehicleOnFire(game, vehicle.id)) continue;
    if (!inFlame(emitter->origin, vehicle.pos, reach2, heading)) continue;
    const int damage = weaponrec::damage(Weapons_Info(kFlamethrower));
    Fires_SetVehicleOnFire(game, vehicle, true);
    vehicle.damage(damage);
    game.vehicleReaction(vehicle, 5, damage, 0, player.pos);
    break;
  }
  weapon.reduceAmmo(1);
}

}  // namespace

void FlameThrower_Fire(Game& game, Weapon& weapon) {
  // kFired is set even when the weapon is not ready, so the next update keeps the jet heading.
  if (weapon.state == Weapon::kReady) fireFlame(game, weapon);
  weapon.flameFlags |= kFired;
}

void FlameThrower_Update(Game&, Weapon& weapon) {
  // An update with no fire call since the previous one also drops the jet heading. The next jet is
  // then straight unless a bend is still counting.
  if (weapon.flameFlags & kFired) {
    weapon.flameFlags &= uint8_t(~kFired);
  } else {
    weapon.flameFlags &= uint8_t(~(kFired | kHasHeading));
  }
  if (weapon.flameVolume > 0) {
    weapon.flameVolume = int8_t(std::max(weapon.flameVolume - 8, 0));
    // The loop sound is replayed at the faded volume each tick until it reaches 0.
    TheSound().playerEvent(kFlameLoopEvent, weapon.flameVolume, 200);
  }
}

// The drawn jet -------------------------------------------------------------

namespace {

struct Plan {
  int32_t x = 0, y = 0;
};

// A plan point 2.5 x 4096 along the angle; the jet's /2048 scale makes that 5 world units.
Plan ahead(int32_t angle) {
  const int32_t fx = fixedpoint::sinTrunc4096F(angle), fy = fixedpoint::cosTrunc4096F(angle);
  return {int32_t(floorDiv(5 * int64_t(fx), 2)), int32_t(floorDiv(5 * int64_t(fy), 2))};
}

// The five jet points from the nozzle (P0 = 0) along the new aim A and the
// previous one B, straight or bent after a turn.
void jetPoints(Weapon& weapon, int32_t theta, const Plan& a, Plan* p) {
  // The jet is straight when no bend is counting and the heading is new or within 910 (5 degrees)
  // of the last one. Its points then sit at 1/4, 1/2 and 3/4 of A, with the tip at B. A larger
  // turn bends the jet for five frames as the count falls from 5 to 0, pulling the middle points
  // between A and B.
  const bool hadHeading = (weapon.flameFlags & kHasHeading) != 0;
  const int32_t previous = weapon.jetHeading;
  const Plan b = hadHeading ? ahead(int16_t(previous)) : a;
  weapon.flameFlags |= kHasHeading;
  int n = weapon.flameFlags & kBendTicks;
  const bool straight = n == 0 && (!hadHeading || (previous >= theta - 910 && previous <= theta + 910));
  p[0] = {};
  if (straight) {
    p[1] = {a.x >> 2, a.y >> 2};
    p[2] = {a.x >> 1, a.y >> 1};
    p[3] = {int32_t(floorDiv(3 * int64_t(a.x), 4)), int32_t(floorDiv(3 * int64_t(a.y), 4))};
    p[4] = b;
  } else {
    if (n == 0) n = 5;
    p[2] = {(a.x + b.x) >> 2, (a.y + b.y) >> 2};
    p[1] = {(a.x + p[2].x) >> 3, (a.y + p[2].y) >> 3};
    p[3] = {(b.x + p[2].x) >> 1, (b.y + p[2].y) >> 1};
    p[4] = b;
    --n;
  }
  weapon.flameFlags = uint8_t((weapon.flameFlags & ~kBendTicks) | n);
  weapon.jetHeading = int16_t(theta);

  if (!(weapon.flameFlags & kBlocked)) return;
  // The last blocked shot shortens the jet to 0.8 of the blocked distance.
  const int64_t limit = floorDiv(64 * int64_t(weapon.blockedLength), 5);
  // A has length 10240, so 2A/5 is a 4096 vector and e lies exactly at the limit. Every point at
  // or past the limit moves onto e.
  const Plan e = {int32_t(floorDiv(floorDiv(2 * int64_t(a.x), 5) * limit, 4096)),
                  int32_t(floorDiv(floorDiv(2 * int64_t(a.y), 5) * limit, 4096))};
  for (int k = 1; k <= 4; ++k) {
    if (fixedpoint::isqrt64(length2(p[k].x, p[k].y)) >= limit) p[k] = e;
  }
}

}  // namespace

void FlameThrower_Jet(Game& game, Weapon& weapon) {
  // jetValid drops first, so an early return leaves nothing to draw.
  weapon.jetValid = 0;
  const Player& player = game.player;
  if ((usesAmmo(weapon) && weapon.ammo == 0) || game.playerVehicle >= 0 || player.dead || player.hidden) return;

  int32_t dir[3] = {player.aim[0], player.aim[1], 0};
  tweakDirection(game, dir);
  // The sign flip makes sin and cos return the aim. Aim (1,0) has planAngle -16384, so theta is
  // 16384 and f is (4096,0).
  const int32_t theta = int16_t(-planAngle(dir[0], dir[1]));
  const int32_t f[2] = {fixedpoint::sinTrunc4096F(theta), fixedpoint::cosTrunc4096F(theta)};
  int32_t nozzle[3] = {player.pos[0], player.pos[1], player.pos[2] + 2 * kUnit};
  tweakOrigin(nozzle, dir);

  Plan p[5];
  jetPoints(weapon, theta, ahead(theta), p);

  // The last five draws, newest first, each in -2048..2047, make the widths flicker.
  const int32_t r = int32_t(Rand32Critical(4096)) - 2048;
  std::copy_backward(weapon.jetRandom, weapon.jetRandom + 4, weapon.jetRandom + 5);
  weapon.jetRandom[0] = r;
  const int32_t* rs = weapon.jetRandom;

  // Half widths across the aim, flickering by the last five draws.
  const int64_t s[2] = {floorDiv(int64_t(f[1]) * 614, 4096), floorDiv(-int64_t(f[0]) * 614, 4096)};
  // s is the across-aim vector at 614/4096 (0.15). From the nozzle out, the half widths are 3s,
  // 2s, 3s, 3.5s and 5s. Each is varied by its own draw by up to half its size, except the first,
  // which varies by up to s.
  Plan w[5];
  for (int i = 0; i < 2; ++i) {
    const int64_t t = floorDiv(s[i] * 14336, 4096);
    const int64_t v[5] = {3 * s[i] + floorDiv(rs[0] * s[i], 2048), 2 * s[i] + floorDiv(2 * s[i] * rs[1], 4096),
                          3 * s[i] + floorDiv(3 * s[i] * rs[2], 4096), t + floorDiv(t * rs[3], 4096),
                          5 * s[i] + floorDiv(5 * s[i] * rs[4], 4096)};
    for (int k = 0; k < 5; ++k) (i == 0 ? w[k].x : w[k].y) = int32_t(v[k]);
  }

  EffectSheet sheet;
  EffectSheet_Find(kJetSprite, sheet);  // a missing sprite keeps the whole 256 x 256 square
  const float ox = float(nozzle[0]) / kUnit, oy = float(nozzle[1]) / kUnit, oz = float(nozzle[2]) / kUnit;
  // jetVertices holds 10 xyz triples, then 10 texture pairs from offset 30. Vertices alternate
  // left and right of each point to form a triangle strip, all at nozzle height. The texture rows
  // of the sprite rect step down in quarters from nozzle to tip.
  float* xyz = weapon.jetVertices;
  float* st = weapon.jetVertices + 30;
  for (int k = 0; k < 5; ++k) {
    for (int side = 0; side < 2; ++side) {
      const int sign = side == 0 ? -1 : 1;
      const int v = 2 * k + side;
      xyz[3 * v + 0] = ox + float(int16_t(p[k].x + sign * w[k].x)) / 2048.0f;
      xyz[3 * v + 1] = oy + float(int16_t(p[k].y + sign * w[k].y)) / 2048.0f;
      xyz[3 * v + 2] = oz;
      st[2 * v + 0] = float(sheet.rect[0] + (side ? sheet.rect[2] : 0)) / float(sheet.width);
      st[2 * v + 1] = (float(sheet.rect[1]) + float(k * sheet.rect[3]) / 4.0f) / float(sheet.height);
    }
  }
  weapon.flameFlags |= kHasHeading;
  weapon.jetValid = 1;
}

// The jet is drawn additively with depth writes off, so it brightens what lies behind it and hides
// nothing. Blend, depth and culling are restored afterwards.
void FlameThrower_RenderJet(const Weapon& weapon) {
  if (!weapon.jetValid) return;
  EffectSheet sheet;
  EffectSheet_Find(kJetSprite, sheet);
  EffectSheet_Bind(sheet);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  VertexSink& sink = GlVertices();
  sink.colour(255, 255, 255, 178);  // 0.7
  sink.begin(VertexSink::TriangleStrip);
  for (int v = 0; v < 10; ++v) {
    const float* p = weapon.jetVertices + 3 * v;
    const float* t = weapon.jetVertices + 30 + 2 * v;
    sink.vertex(p[0], p[1], p[2], t[0], t[1]);
  }
  sink.end();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
}
