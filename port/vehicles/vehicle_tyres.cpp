// The tyre model: one tyre per axle finds its ground contact, computes a
// friction-limited force from the slip between the wheel surface and the
// ground, integrates its wheel spin, and hands the force, projected onto the
// ground, to the rigid body.
#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "world/collision.h"

using fixedpoint::dot64;
using fixedpoint::isqrt64;
using fixedpoint::mul12;
using fixedpoint::shl64;

namespace {

constexpr int32_t kContactReach = 1227;        // 0.3 units
constexpr int64_t kMostlyUpright = 0x7FFFFF;    // up · n of 0.5 in 24 bits: tilted 60 degrees
constexpr int64_t kPopSpeed2 = 0x64000000;      // (10 units/s)²
constexpr int64_t kOne44 = int64_t{1} << 44;

void clearTickBytes(Vehicle::Tyre& t) { t.tickFlag = t.skidding = t.sliding = t.popped = 0; }

// ((a × b) << 20) >> 32, kept as 32 bits: a product of two 4.12 values
// brought back to 4.12 through the 32-bit high word.
int32_t highWord20(int64_t a, int64_t b) { return int32_t(shl64(a * b, 20) >> 32); }

// The factor that moves from 1 toward `toward` in proportion to amount
// (both 4.12).
int64_t blend12(int64_t toward, int64_t amount) { return (shl64((toward - 4096) * amount, 20) + kOne44) >> 32; }

}  // namespace

int32_t Vehicle::tyreLoad(const Tyre& t) const {
  const int64_t share = t.front ? frontWeight : 4096 - frontWeight;
  return int32_t((int64_t(mass) * share) >> 12);
}

void Vehicle::updateTyres(Collision* world) {
  if (!(driveFlags & (kDriveHandbrakeTurn | kDriveRiderBrake))) slide = std::max(slide - 819, 0);
  for (Tyre& t : tyres) {
    tyreGroundContact(t, world);
    clearTickBytes(t);
    if (t.onGround) tyreForces(t);
    t.friction = std::min(t.frictionMax, t.friction + (t.frictionMax >> 4));
    tyreVelocity(t);
  }
}

void Vehicle::tyreGroundContact(Tyre& t, Collision* world) {
  int32_t axle[3];
  for (int i = 0; i < 3; ++i) axle[i] = pos[i] + mul12(orient[3 + i], t.axleY);

  // A grounded body asks the world only one tick in four per tyre, the
  // vehicles staggered by their phase.
  if (grounded && t.onGround && ((ticks + groundPhase) & 3) != 0) {
    std::copy(axle, axle + 3, t.contactPos);
    t.normal[0] = t.normal[1] = 0;
    t.normal[2] = 4096;
    return;
  }

  Collision::GroundHit hit;  // the plane z = 0 without a world
  if (world && !world->data.empty()) {
    hit = world->ground(float(axle[0]) / 4096.0f, float(axle[1]) / 4096.0f, float(axle[2] + 4096) / 4096.0f);
  }
  const int32_t h = int32_t(std::lroundf(hit.height * 4096.0f));
  t.contactPos[0] = axle[0];
  t.contactPos[1] = axle[1];
  t.contactPos[2] = h;
  const float n[3] = {hit.nx, hit.ny, hit.nz};
  for (int i = 0; i < 3; ++i) t.normal[i] = int32_t(std::lroundf(n[i] * 4096.0f));

  const int32_t depth = axle[2] - h;
  if (depth > 0 && depth <= kContactReach) {
    t.onGround = 1;
  } else {
    // A tilted body may touch with one side.
    const int32_t e = mul12(orient[2], halfExt[0]);
    t.onGround = depth + e <= kContactReach || depth - e <= kContactReach;
  }

  const int32_t up[3] = {int32_t(std::lroundf(rot[6] * 4096.0f)), int32_t(std::lroundf(rot[7] * 4096.0f)),
                         int32_t(std::lroundf(rot[8] * 4096.0f))};
  const int32_t upright = fixedpoint::add32(fixedpoint::add32(up[0] * t.normal[0], up[1] * t.normal[1]),
                                              up[2] * t.normal[2]);
  if (upright <= kMostlyUpright) t.onGround = 0;
}

void Vehicle::tyreForces(Tyre& t) {
  clearTickBytes(t);
  if (!t.onGround) return;
  if (t.burst && dot64(vel, vel) > kPopSpeed2) t.popped = 1;

  // The tyre's axes; the front one turned by the wheel angle toward the right.
  int16_t fwd[3] = {orient[3], orient[4], orient[5]};
  int16_t rgt[3] = {orient[0], orient[1], orient[2]};
  if (t.front && steerAngle != 0) {
    const int16_t a16 = int16_t((int64_t(steerAngle) * 2670179) >> 20);
    const int32_t cs = fixedpoint::cosTrunc4096F(a16);
    const int32_t sn = fixedpoint::sinTrunc4096F(a16);
    for (int i = 0; i < 3; ++i) {
      const int16_t f = fwd[i], r = rgt[i];
      fwd[i] = int16_t(mul12(f, cs) + mul12(r, sn));
      rgt[i] = int16_t(mul12(r, cs) - mul12(f, sn));
    }
  }

  // Slip between the wheel surface and the ground under it.
  int32_t ground[3];
  velocityAt(t.contactPos, ground);
  int32_t slip[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t surface = mul12(highWord20(fwd[i], t.spin), wheelRadius);
    slip[i] = fixedpoint::sub32(surface, ground[i]);
  }
  const int64_t slipSize = isqrt64(dot64(slip, slip));
  const bool fastRear = slipSize > 32768 && !t.front;

  const int64_t load = tyreLoad(t);
  const int64_t limit = ((((int64_t(t.friction) * load) >> 12) * 30) * grip) >> 12;
  int32_t f[3];
  // A negative limit (a negative friction) with no slip must not divide by zero.
  if (limit < slipSize && slipSize > 0) {
    t.sliding = 1;
    for (int i = 0; i < 3; ++i) {
      const int64_t unit = (shl64(slip[i], 32) / slipSize) >> 20;
      f[i] = int32_t((limit * unit) >> 12) >> 4;
    }
  } else {
    for (int i = 0; i < 3; ++i) f[i] = int32_t((slip[i] * load) >> 12) >> 4;
  }

  if (fastRear) {
    const bool heavy = (gearFlags & kGearBoost) ? int64_t(grip) * 16 < slipSize : slipSize > 0x10000;
    if (heavy) t.skidding = 1;
  }

  int32_t along = int32_t(dot64(fwd, f) >> 12);
  int32_t across = int32_t(dot64(rgt, f) >> 12);
  if (slide != 0) {
    along = int32_t((int64_t(along) * blend12(t.slideLong, slide)) >> 12);
    across = int32_t((int64_t(across) * blend12(t.slideLat, slide)) >> 12);
  }

  // Lateral grip: the stiffness, lost while spinning backwards without traction.
  const int64_t k1 = (int64_t(traction - 4096) * reverseSpin * 13 * (int64_t{1} << 20) + kOne44) >> 32;
  const int64_t k = shl64(k1 * (int64_t(t.stiffness) - 4096) + (int64_t{1} << 24), 20) >> 32;
  int32_t q[3];
  for (int i = 0; i < 3; ++i) q[i] = int32_t((int64_t(highWord20(rgt[i], across)) * k) >> 12);
  const bool jTurn = gear < 0 && traction <= 1023 && reverseSpin > 50 &&
                     std::abs(2 * int64_t(along)) < std::abs(int64_t(across));
  if (jTurn) {
    for (int32_t& c : q) c = mul12(c, 102);
  }

  for (int i = 0; i < 3; ++i) {
    t.force[i] = q[i] + mul12(fwd[i], along);
    if (t.burst) t.force[i] = mul12(t.force[i], 3686);
  }
  t.reaction = wheelRadius > 0 ? int32_t(shl64((int64_t(along) * 30) / wheelRadius, 12)) : 0;
}

int32_t Vehicle::rollingSpin() const {
  const int64_t rolling = shl64(dot64(orient + 3, vel), 20) & ~int64_t{0xFFFFFFFF};
  return int32_t((rolling / wheelRadius) >> 20);
}

void Vehicle::tyreVelocity(Tyre& t) {
  const uint8_t hb = driveFlags & (kDriveHandbrakeTurn | kDriveHandbrake | kDriveRiderBrake);
  if (hb && t.front && wheelRadius > 0) {
    // With the handbrake the front wheel rolls at the ground speed.
    t.spin = rollingSpin();
  }

  int64_t brake = 0;
  if (driveFlags & kDriveBrake) {
    const int64_t share = t.front ? brakeFront : 4096 - brakeFront;
    const int64_t b = ((shl64(int64_t(brakeForce) * share, 20) >> 32) * pedal) >> 12;
    // The brake opposes the wheel's direction, which is backwards in reverse.
    brake = shl64(gear < 0 ? b * 5 : -(b * 5), 12);
  }
  const int64_t driveShare = t.front ? driveFront : 4096 - driveFront;
  int64_t v = (driveShare * driveForce + brake) >> 12;
  if (t.onGround) v -= t.reaction;

  const int64_t load = tyreLoad(t);
  const int64_t delta = load > 0 ? ((((shl64(v, 32) / load) >> 20) * 17) >> 9) : 0;
  int64_t spin = int64_t(t.spin) + delta;
  spin = gear > 0 ? std::max<int64_t>(spin, 0) : std::min<int64_t>(spin, 0);
  if (!t.front && hb) spin = 0;
  t.spin = int32_t(spin);
}

void Vehicle::applyTyreForce(Tyre& t) {
  if (!t.onGround || (t.force[0] == 0 && t.force[1] == 0 && t.force[2] == 0)) return;
  const int32_t d = int32_t(shl64(dot64(t.normal, t.force), 20) >> 32);
  int32_t g[3];
  for (int i = 0; i < 3; ++i) g[i] = int32_t(uint32_t(t.force[i] - mul12(t.normal[i], d)) * 30u);
  applyWorldForce(t.contactPos, g, kPushTyre);
}
