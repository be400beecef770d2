#include "combat/explosions.h"

#include <algorithm>
#include <limits>

namespace {

int32_t clampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ExplosionBlast::ExplosionBlast(const int* pos, int kind_, int vehicleRadius_, int pedRadius_, int vehicleDamage_,
                               int pedDamage_)
    : centre{pos[0], pos[1], pos[2]},
      vehicleRadius(vehicleRadius_),
      pedRadius(pedRadius_),
      vehicleDamage(vehicleDamage_),
      pedDamage(pedDamage_),
      kind(static_cast<uint32_t>(kind_)) {}

ExplosionBlast::ExplosionBlast(const int* pos, int kind_, int16_t strength, int damage)
    : centre{pos[0], pos[1], pos[2]}, kind(static_cast<uint32_t>(kind_)) {
  const int64_t s = std::max<int64_t>(strength, 0);
  vehicleRadius = clampToInt32(7 * s);
  pedRadius = clampToInt32(14 * s);
  vehicleDamage = clampToInt32(((static_cast<int64_t>(damage) >> 1) * 4096 * s) >> 12);  // floor(damage / 2)
  pedDamage = clampToInt32((static_cast<int64_t>(damage) * 4096 * s) >> 12);
}

// The blast's reach over bodies comes with the cell range and the falloff.
bool ExplosionBlast::pedHit(const int*, bool, int& damage) const {
  damage = 0;
  return false;
}
