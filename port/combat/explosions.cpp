/*
 * Sizes a blast from explicit radii or from a strength, records the rectangle of collision cells
 * it can touch, and answers per-target questions: pedHit for bodies and vehicleDamageAt for
 * vehicles, both scaled by falloff. Radii are 20.12 and damages and the falloff factor 4.12, so
 * each product is shifted right by 12 to stay in scale. includesCell rejects far targets before
 * any distance is measured.
 */
#include "combat/explosions.h"

#include <algorithm>
#include <limits>

#include "base/fixedpoint.h"
#include "world/collision.h"

namespace {

using fixedpoint::saturate32;

constexpr int64_t kUnit = 4096;
constexpr int64_t kCellMargin = 6 * kUnit;
// 0.6 in 4.12: the player is reached only within 0.6 of the effect radius.
constexpr int64_t kPlayerReach = 1474;
constexpr int64_t kForceScale = 320;

// x² / 4096 in 64 bits, as the radius and distance tests compare them.
int64_t squareShifted(int64_t x) { return (x * x) >> 12; }

// Weapon blasts soften their hit on the player; vehicles and props do not.
bool isWeaponKind(uint32_t kind) { return kind <= 3 || kind == 5; }

}  // namespace

ExplosionBlast::ExplosionBlast(const int* pos, int kind_, int vehicleRadius_, int pedRadius_, int vehicleDamage_,
                               int pedDamage_)
    : centre{pos[0], pos[1], pos[2]},
      vehicleRadius(vehicleRadius_),
      pedRadius(pedRadius_),
      vehicleDamage(vehicleDamage_),
      pedDamage(pedDamage_),
      kind(static_cast<uint32_t>(kind_)) {
  // The larger radius, so queries about bodies and vehicles both fall inside the range.
  coverCells(int64_t{std::max(vehicleRadius, pedRadius)} + kCellMargin);
}

ExplosionBlast::ExplosionBlast(const int* pos, int kind_, int16_t strength, int damage)
    : centre{pos[0], pos[1], pos[2]}, kind(static_cast<uint32_t>(kind_)) {
  const int64_t s = std::max<int64_t>(strength, 0);
  vehicleRadius = saturate32(7 * s);
  pedRadius = saturate32(14 * s);
  // Worked: damage 7 at strength 4096 gives vehicleDamage 3 × 4096 and pedDamage 7 × 4096.
  vehicleDamage = saturate32(((static_cast<int64_t>(damage) >> 1) * 4096 * s) >> 12);  // floor(damage / 2)
  pedDamage = saturate32((static_cast<int64_t>(damage) * 4096 * s) >> 12);
  // Only the damage radius plus the margin, though bodies react out to
  // twice that radius.
  coverCells(7 * s + kCellMargin);
}

void ExplosionBlast::coverCells(int64_t reach) {
  int cx = 0, cy = 0;
  // Saturating keeps centre ± reach inside int32 near the edges of the coordinate range.
  Collision::cellOfPos(saturate32(int64_t{centre[0]} - reach), saturate32(int64_t{centre[1]} - reach), cx, cy);
  cellMin[0] = cx;
  cellMin[1] = cy;
  Collision::cellOfPos(saturate32(int64_t{centre[0]} + reach), saturate32(int64_t{centre[1]} + reach), cx, cy);
  cellMax[0] = cx;
  cellMax[1] = cy;
}

bool ExplosionBlast::includesCell(const int* pos) const {
  int cx = 0, cy = 0;
  Collision::cellOfPos(pos[0], pos[1], cx, cy);
  return cx >= cellMin[0] && cx <= cellMax[0] && cy >= cellMin[1] && cy <= cellMax[1];
}

int64_t ExplosionBlast::distanceSquared(const int* a, const int* b) { return fixedpoint::distanceSquared(a, b); }

int ExplosionBlast::falloff(int64_t d2, int radius) {
  // Clamping r2 at 4096 keeps inv finite for radius 0 or under one unit.
  const int64_t r2 = std::max<int64_t>(squareShifted(radius), kUnit);
  const int64_t inv = (kUnit * kUnit) / r2;
  const int64_t d = d2 >> 12;
  const int64_t scaled = inv * d;
  // Worked, radius 8192: r2 16384, inv 1024; at one unit, d2 16777216, d 4096, drop 1024, result
  // 3072.
  const int64_t drop = (scaled + 4095) >> 12;  // rounded up
  return saturate32(kUnit - drop);
}

int ExplosionBlast::force(int64_t d2) const { return saturate32(int64_t{falloff(d2, pedRadius)} * kForceScale); }

bool ExplosionBlast::pedHit(const int* pos, bool player, int& damage) const {
  damage = 0;
  if (pedRadius == 0 || !includesCell(pos)) return false;
  const int64_t d2 = distanceSquared(pos, centre);
  const int64_t d = d2 >> 12;
  const int64_t reach = squareShifted(pedRadius);
  // The player's limit is 0.6 of the squared reach, e.g. 16384 becomes 5898.
  const int64_t limit = player ? (reach * kPlayerReach) >> 12 : reach;
  if (d > limit) return false;
  if (d > squareShifted(vehicleRadius)) return true;  // pushed, not hurt
  // Worked: if h >> 12 is 20, a ped takes 20. For the player, h >> 13 is 10; a weapon kind then
  // gives h >> 14 = 5, other kinds keep 10. A weapon half of 1 to 3 becomes 1.
  const int64_t h = (int64_t{falloff(d2, vehicleRadius)} * pedDamage) >> 12;
  if (!player) {
    damage = saturate32(h >> 12);
    return true;
  }
  int64_t half = h >> 13;
  if (isWeaponKind(kind) && half > 0) half = half > 3 ? h >> 14 : 1;
  damage = saturate32(half);
  return true;
}

int ExplosionBlast::vehicleDamageAt(int distance, int boundRadius, bool playerVehicle) const {
  if (vehicleRadius == 0 || int64_t{distance} > int64_t{boundRadius} + vehicleRadius) return 0;
  // Inside vehicleRadius the centre distance is used, beyond it the distance from the bounding
  // sphere's surface, never below zero.
  const int64_t e = distance <= vehicleRadius ? distance : std::max<int64_t>(int64_t{distance} - boundRadius, 0);
  const int64_t h = (int64_t{falloff(e * e, vehicleRadius)} * vehicleDamage) >> 12;
  const bool wreck = kind == 4 || kind == 6;
  // Kinds 4 and 6, or any vehicle but the player's, get 1.25 × the damage; the player's vehicle
  // otherwise gets 0.5 ×.
  const int64_t m = wreck || !playerVehicle ? 5120 : 2048;
  return saturate32(((h * m) >> 12) >> 12);
}
