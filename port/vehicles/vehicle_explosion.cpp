// A blast pushes a vehicle away from its centre, always upward, and damages
// it with the blast's falloff.
#include <algorithm>
#include <cmath>

#include "combat/explosions.h"
#include "base/random.h"
#include "vehicles/vehicle.h"

namespace {

// Closer than 40/4096 unit the blast has no direction to push along.
constexpr int64_t kNoDirectionSq = 1599;
constexpr int kPushCode = 16;

int32_t roundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }

// The push direction (4.12), not normalised when the centre is too close.
void pushDirection(const Vehicle& vehicle, const ExplosionBlast& blast, int64_t d2, int32_t* dir) {
  if (d2 <= kNoDirectionSq) {
    dir[0] = static_cast<int32_t>(Rand32Critical(818)) - 409;
    dir[1] = static_cast<int32_t>(Rand32Critical(818)) - 409;
    dir[2] = 4096;
    return;
  }
  // Horizontal lean away from the centre (scaled by the full 3D length),
  // then normalised together with a unit of lift.
  const double scale = 4096.0 / std::sqrt(double(d2));
  const double x = roundHalfAway(double(int64_t{vehicle.pos[0]} - blast.centre[0]) * scale);
  const double y = roundHalfAway(double(int64_t{vehicle.pos[1]} - blast.centre[1]) * scale);
  const double length = std::sqrt(x * x + y * y + 4096.0 * 4096.0);
  dir[0] = roundHalfAway(x * 4096.0 / length);
  dir[1] = roundHalfAway(y * 4096.0 / length);
  dir[2] = roundHalfAway(4096.0 * 4096.0 / length);
}

}  // namespace

void Vehicle::explosionHit(const ExplosionBlast& blast, bool playerVehicle) {
  if (blast.pedRadius == 0 || !blast.includesCell(pos)) return;
  const int64_t d2 = ExplosionBlast::distanceSquared(pos, blast.centre);
  const int distance = static_cast<int>(std::sqrt(double(d2)));
  const int bound = boundRadius();
  if (int64_t{distance} >= int64_t{bound} + blast.pedRadius) return;

  int32_t dir[3];
  pushDirection(*this, blast, d2, dir);
  // Past the push radius the falloff turns negative and would pull the car
  // in and down; there the blast no longer pushes.
  const int64_t magnitude = std::max(blast.force(d2), 0);
  int32_t push[3];
  for (int i = 0; i < 3; ++i) push[i] = static_cast<int32_t>((dir[i] * magnitude) >> 12);

  int32_t point[3];
  worldCG(point);
  point[0] += static_cast<int32_t>(Rand32Critical(8192)) - 4096;
  point[1] += static_cast<int32_t>(Rand32Critical(8192)) - 4096;
  applyWorldForce(point, push, kPushCode);
  recalcKinematics();

  // The protection that keeps a driven vehicle burning instead of wrecked
  // holds here only for the player's own vehicle.
  const uint8_t protectedBefore = playerDriven;
  playerDriven = playerVehicle ? 1 : 0;
  damage(blast.vehicleDamageAt(distance, bound, playerVehicle));
  playerDriven = protectedBefore;
}
