// The blast of an explosion, built for one detonation and read by every
// system it affects.
#pragma once

#include <cstdint>

struct ExplosionBlast {
  // Explicit radii (20.12) and damages at the centre; no fire radius.
  ExplosionBlast(const int* pos, int kind, int vehicleRadius, int pedRadius, int vehicleDamage, int pedDamage);
  // Sized by a 4.12 strength (negative counts as 0) with a weapon's damage:
  // radii 7 and 14 times the strength, vehicle damage strength × (damage ÷ 2),
  // body damage strength × damage.
  ExplosionBlast(const int* pos, int kind, int16_t strength, int damage);

  int32_t centre[3];
  int32_t vehicleRadius;
  int32_t pedRadius;
  int32_t vehicleDamage;
  int32_t pedDamage;
  int32_t fireRadius = 0;

  // Whether the blast reaches a body at pos, with the damage it deals there.
  bool pedHit(const int* pos, bool player, int& damage) const;
  uint32_t kind;
};
