// The blast of an explosion, built for one detonation and read by every
// system it affects: its radii, damages, fire radius and the range of
// collision cells outside which nothing is even measured.
#pragma once

#include <cstdint>

struct ExplosionBlast {
  // Explicit radii (20.12) and damages at the centre (4.12); no fire radius.
  // The cells covered reach the larger radius plus 6 units.
  ExplosionBlast(const int* pos, int kind, int vehicleRadius, int pedRadius, int vehicleDamage, int pedDamage);
  // Sized by a 4.12 strength (negative counts as 0) with a weapon's damage:
  // radii 7 and 14 times the strength, vehicle damage strength × (damage ÷ 2),
  // body damage strength × damage. The cells covered reach 7 × strength plus
  // 6 units.
  ExplosionBlast(const int* pos, int kind, int16_t strength, int damage);

  int32_t centre[3];
  int32_t vehicleRadius;
  int32_t pedRadius;
  int32_t vehicleDamage;
  int32_t pedDamage;
  int32_t fireRadius = 0;
  uint32_t kind;
  int32_t cellMin[2] = {};
  int32_t cellMax[2] = {};

  // The collision cell of (pos.x, pos.y) lies in the covered range.
  bool includesCell(const int* pos) const;
  // dx² + dy² + dz² in 64 bits (20.12 squared).
  static int64_t distanceSquared(const int* a, const int* b);
  // The 4.12 factor at squared distance d2 of a blast of that radius: 4096
  // at the centre, falling linearly in the squared distance (not quite to 0
  // at the radius). Callers evaluate it only inside the radius.
  static int falloff(int64_t d2, int radius);
  // The push at squared distance d2: the falloff against pedRadius × 320.
  int force(int64_t d2) const;
  // Whether the blast reaches a body at pos, with the damage (whole points)
  // it deals there. The player is reached within 0.6 × pedRadius and takes
  // a quarter of a ped's damage (at least 1 from a weapon).
  bool pedHit(const int* pos, bool player, int& damage) const;
  // Whole health points for a vehicle whose centre lies `distance` away,
  // with bounding-sphere radius boundRadius (both 20.12).
  int vehicleDamageAt(int distance, int boundRadius, bool playerVehicle) const;

 private:
  void coverCells(int64_t reach);
};
