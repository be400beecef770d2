// The vehicle's rigid body: the kinematic and physics levels, force and
// torque accumulation, the integration step, placement, the body sway and
// settling on a side or the roof.
//
// The state of the physics level is cgPos, quat, vel and angVel; pos,
// orient, rot and invInertiaWorld follow from it. At the kinematic level
// pos, orient and quat are the state and cgPos follows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/fixedpoint.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "vehicles/vehicle_trace.h"
#include "world/collision.h"

using fixedpoint::mul12;

namespace vehicletrace {

// Reads the environment variable once; the function-local static keeps the answer for the whole
// process, so setting the variable later has no effect.
bool dbg() {
  static const bool on = std::getenv("ZOQ_CARDBG") != nullptr;
  return on;
}

}  // namespace vehicletrace

namespace {

using vehicletrace::dbg;

// 17/512 of a value: what a rate adds in one tick (1/30.1 s).
int32_t perTick(int64_t rate) { return int32_t((rate * 17) >> 9); }

bool anyNonZero(const int32_t* v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }

void clear3(int32_t* v) { v[0] = v[1] = v[2] = 0; }

int64_t dot64(const int32_t* a, const int32_t* b) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

template <typename T>
int64_t dot64(const T* a, const int32_t* b) {
  return int64_t(a[0]) * b[0] + int64_t(a[1]) * b[1] + int64_t(a[2]) * b[2];
}

// Within 0..1636 taken as unsigned: no further than 0.4 units above the
// lowest allowed height.
bool nearGround(int32_t d) { return uint32_t(d) <= 1636; }

// A dot product of a 4.12 axis with a 4.12 normal is scaled by 2^24, so this tests for a cosine
// above 0.95, about 18 degrees.
constexpr int64_t kAligned = 0xF32FFF;  // 0.95 × 2^24

}  // namespace

// Turning physics on derives cgPos from pos through cg, because cgPos is the state at that level;
// a repeated on is a no-op, so cgPos is not recomputed. Turning it off clears motion and pending
// pushes, so the kinematic level starts at rest.
void Vehicle::setToPhysics(bool on) {
  if (on) {
    if (physics) return;
    physics = 1;
    localToWorld(cg, cgPos);
  } else if (physics) {
    physics = 0;
    clear3(vel);
    clear3(angVel);
    clear3(force);
    clear3(torque);
  }
}

void Vehicle::setToSimple(bool on) { grounded = on; }

// Accumulates a push for the next applyAccumulators: torque gains r × push about cgPos and force
// gains the push. Push codes other than the three flattened ones lift a grounded body. Physics is
// switched on even when mass is 0.
void Vehicle::applyWorldForce(const int* point, const int* f, int code) {
  int32_t p[3] = {point[0], point[1], point[2]};
  int32_t push[3] = {f[0], f[1], f[2]};
  if (grounded) {
    if (code == kPushTyre || code == kPushWorld || code == kPushVehicle) {
      // Horizontal pushes at the height of the centre of gravity cannot
      // tilt a grounded body.
      push[2] = 0;
      int32_t c[3];
      worldCG(c);
      p[2] = c[2];
    } else {
      grounded = 0;
    }
  }
  setToPhysics(true);
  if (mass == 0) return;
  int32_t r[3];
  for (int i = 0; i < 3; ++i) r[i] = int32_t(uint32_t(p[i]) - uint32_t(cgPos[i]));  // 32-bit, wrapping
  if (anyNonZero(r)) {
    int64_t t[3];
    fixedpoint::cross12(r, push, t);
    for (int i = 0; i < 3; ++i) torque[i] += int32_t(t[i]);
  }
  for (int i = 0; i < 3; ++i) force[i] += push[i];
}

void Vehicle::recalcKinematics() {
  if (mass == 0) return;
  applyAccumulators();
}

// Torque goes through the world inverse inertia built by syncFromIntegrator and force goes through
// invMass; each adds 17/512 of its result per tick. The sums are then cleared, so each push counts
// once. accel keeps its last value when no force was pending, and updateSuspension reads it.
void Vehicle::applyAccumulators() {
  if (anyNonZero(torque)) {
    const float t[3] = {float(torque[0]), float(torque[1]), float(torque[2])};
    for (int i = 0; i < 3; ++i) {
      const float* row = invInertiaWorld + 3 * i;
      angVel[i] += perTick(std::lroundf(row[0] * t[0] + row[1] * t[1] + row[2] * t[2]));
    }
    clear3(torque);
  }
  if (anyNonZero(force)) {
    for (int i = 0; i < 3; ++i) {
      accel[i] = int32_t((int64_t(invMass) * force[i]) >> 12);
      vel[i] += perTick(accel[i]);
    }
    clear3(force);
  }
}

// frac 4096 is a full tick: d is then 136, so position moves by vel × 136 / 4096, the same 17/512
// as perTick. The quaternion takes a first-order step with half that time and is then
// renormalised.
void Vehicle::integrateStep(int frac) {
  const int64_t d = (int64_t(frac) * 136) >> 12;
  for (int i = 0; i < 3; ++i) cgPos[i] += int32_t((vel[i] * d) >> 12);

  const float h = float((int64_t(frac) * 17) >> 9) * (1.0f / 4096.0f) * 0.5f;
  const float wx = float(angVel[0]) / 4096.0f, wy = float(angVel[1]) / 4096.0f, wz = float(angVel[2]) / 4096.0f;
  const float x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  quat[0] = x + h * (w * wx + wy * z - wz * y);
  quat[1] = y + h * (w * wy + wz * x - wx * z);
  quat[2] = z + h * (w * wz + wx * y - wy * x);
  quat[3] = w + h * (-wx * x - wy * y - wz * z);
  // A grounded body keeps only the z and w parts, so it can turn only about the vertical.
  if (grounded) quat[0] = quat[1] = 0;

  const float len = std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
  if (len > 0) {
    for (float& c : quat) c /= len;
  }
  syncFromIntegrator();
}

// Rebuilds everything derived from quat. rot holds floats and orient holds 4.12 values, both
// stored axis by axis: orient[0..2] is right, [3..5] forward and [6..8] up. invInertiaWorld is R
// diag(invInertia) Rᵀ. At the physics level pos follows cgPos; otherwise cgPos follows pos.
void Vehicle::syncFromIntegrator() {
  const float x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  const float R[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (z * z + x * x), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
  };
  // Column j of R is body axis j (right, forward, up).
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      rot[3 * j + i] = R[i][j];
      orient[3 * j + i] = int16_t(std::lroundf(R[i][j] * 4096.0f));
    }
  }
  const float d[3] = {float(invInertia[0]) / 4096.0f, float(invInertia[1]) / 4096.0f,
                      float(invInertia[2]) / 4096.0f};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      invInertiaWorld[3 * i + k] = R[i][0] * d[0] * R[k][0] + R[i][1] * d[1] * R[k][1] + R[i][2] * d[2] * R[k][2];

  int32_t offset[3];
  rotateToWorld(cg, offset);
  for (int i = 0; i < 3; ++i) {
    if (physics) {
      pos[i] = cgPos[i] - offset[i];
    } else {
      cgPos[i] = pos[i] + offset[i];
    }
  }
}

// ticks counts every call, kinematic or not, and pending pushes are applied first. With no
// collision data the body moves a full tick. Otherwise meshNear is asked about pos with radius 2 ×
// halfExt[1] + speed / 25. A grounded body with no mesh nearby takes the simple collision and
// springs, with contact set; any other body takes the full ones.
void Vehicle::integrate(Collision* world) {
  ticks += 1;
  if (!physics) return;
  if (dbg()) {
    std::printf("integrate: force %d %d %d torque %d %d %d vel %.2f %.2f %.2f\n", force[0], force[1], force[2],
                torque[0], torque[1], torque[2], vel[0] / 4096.0, vel[1] / 4096.0, vel[2] / 4096.0);
  }
  if (mass != 0) applyAccumulators();
  if (dbg()) {
    std::printf("  after kin: vel %.2f %.2f %.2f ang %d %d %d  tyres %d %d drive %d gear %d rpm %d\n",
                vel[0] / 4096.0, vel[1] / 4096.0, vel[2] / 4096.0, angVel[0], angVel[1], angVel[2],
                tyres[0].onGround, tyres[1].onGround, driveForce, gear, rpm >> 12);
  }
  if (!world || world->data.empty()) {
    integrateStep(4096);
    return;
  }
  meshNear = world->meshNear({pos[0], pos[1], pos[2]}, 2 * halfExt[1] + speed() / 25);
  if (!meshNear && grounded) {
    contact = 1;
    simpleCollision(world);
    simpleSprings(world);
  } else {
    contact = 0;
    fullCollision(world, meshNear);
    fullSprings(world);
    if (grounded) contact = 1;
  }
}

// Builds a yaw-only quaternion from the negated heading; at the physics level the sync then moves
// pos back to follow cgPos.
void Vehicle::placeUpright(const int* at, short headingAngle) {
  std::copy(at, at + 3, pos);
  const float a = fixedpoint::angleToRadiansF(headingAngle);
  quat[0] = quat[1] = 0;
  quat[2] = std::sin(-a / 2);
  quat[3] = std::cos(-a / 2);
  syncFromIntegrator();
}

void Vehicle::teleport(const int* at, short headingAngle) {
  // Physics is cleared first so that placeUpright derives cgPos from the new pos; switching
  // physics on again then keeps that cgPos.
  physics = grounded = 0;
  clear3(vel);
  clear3(angVel);
  clear3(force);
  clear3(torque);
  placeUpright(at, headingAngle);
  setToPhysics(true);
}

// Physics goes off before the pose is set, so cgPos follows the new pos. Velocity is copied last
// because switching off clears it. A near-zero quaternion is used unscaled.
void Vehicle::setPose(const int* at, const float* q, const int* v) {
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const float divisor = len > 1e-6f ? len : 1.0f;
  setToPhysics(false);
  grounded = 0;
  clear3(angVel);
  clear3(force);
  clear3(torque);
  for (int i = 0; i < 4; ++i) quat[i] = q[i] / divisor;
  std::copy(at, at + 3, pos);
  syncFromIntegrator();
  setToPhysics(true);
  std::copy(v, v + 3, vel);
}

void Vehicle::placeOnRail(int x, int y, int z, const int* dir, int railSpeed) {
  // 10430 is about 65536 / 2π, so the direction's angle from +y becomes a 16-bit heading, which is
  // then clamped to short.
  const int h = int(std::atan2(float(dir[0]), float(dir[1])) * 10430.0);
  const int at[3] = {x, y, z};
  placeUpright(at, short(std::clamp(h, -32768, 32767)));
  syncFromIntegrator();
  vel[0] = int32_t((int64_t(dir[0]) * railSpeed) >> 12);
  vel[1] = int32_t((int64_t(dir[1]) * railSpeed) >> 12);
  vel[2] = 0;
  clear3(angVel);
}

void Vehicle::deadStop() {
  clear3(vel);
  clear3(accel);
  clear3(force);
  clear3(torque);
}

// True when the speed of the corner offset halfExt − cg, spin included, and the speed of the
// centre are both at most limit; limit2 is limit² / 4096, so a limit of 4096 gives 4096.
bool Vehicle::velocityBelow(int limit) const {
  const int32_t r[3] = {halfExt[0] - cg[0], halfExt[1] - cg[1], halfExt[2] - cg[2]};
  int64_t spin[3];
  fixedpoint::cross12(angVel, r, spin);
  const int64_t c[3] = {vel[0] + spin[0], vel[1] + spin[1], vel[2] + spin[2]};
  const int64_t cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  const int64_t limit2 = (int64_t(limit) * limit) >> 12;
  return (cc >> 12) <= limit2 && (limit2 << 12) >= dot64(vel, vel);
}

void Vehicle::processAlways(bool remote) {
  updateSuspension();
  // A remote vehicle passes only doorChanges; otherwise all five bits of 31 are passed.
  updateDoors(remote ? doorChanges : 31u);
}

// sway holds roll, pitch, their two rates, bounce, steer lean and their two rates, in that order.
// While grounded, one tick of acceleration along forward and along right drives pitch and roll at
// 3276/4096. Roll and pitch each take their stiffness and damping from swayParams.
void Vehicle::updateSuspension() {
  int32_t& roll = sway[0];
  int32_t& pitch = sway[1];
  int32_t& rollRate = sway[2];
  int32_t& pitchRate = sway[3];
  int32_t& bounce = sway[4];
  int32_t& steerLean = sway[5];
  int32_t& bounceRate = sway[6];
  int32_t& steerLeanRate = sway[7];

  int64_t a = rollRate, b = pitchRate;
  if (grounded) {
    const int32_t c[3] = {mul12(accel[0], 136), mul12(accel[1], 136), mul12(accel[2], 136)};
    b += (((dot64(orient + 3, c)) >> 12) * 3276) >> 12;
    a += (((dot64(orient, c)) >> 12) * 3276) >> 12;
  }

  const int32_t f =
      int32_t(((a - (((int64_t(roll) * swayParams[0]) >> 12) * 2457 >> 12)) * (swayParams[2] >> 1)) >> 12);
  rollRate = f;
  roll += f;

  // The bounce settles faster while it swings back toward rest; the
  // constant is −0.1 × 2^32 as a signed 32-bit factor.
  const int32_t h = bounceRate - int32_t((int64_t(bounce) * ((int64_t(invMass) * 3) >> 3)) >> 12);
  const int64_t back = (int64_t(h) * int32_t(0xE6600000)) >> 32;
  // The extra bounce × 204 / 4096 term applies only while bounce and h have opposite signs.
  const int32_t l = mul12(h, 3686) - (int64_t(bounce) * back > 0 ? mul12(bounce, 204) : 0);
  bounceRate = l;
  bounce += l;

  const int32_t g =
      int32_t(((b - (((int64_t(pitch) * swayParams[1]) >> 12) * 2457 >> 12)) * (swayParams[3] >> 1)) >> 12);
  pitchRate = g;
  pitch += g;

  const int32_t m = (steerLeanRate - mul12(steerLean, 716)) >> 1;
  steerLeanRate = m;
  steerLean += m;
}

// Only a slow body can rest: 0x24000000 is 24576 squared, that is 6 units per second, and both the
// centre and the corner must stay below about that speed. d is the height above the ground under
// pos plus 818, so nearGround accepts a face within 818 of the ground either way.
bool Vehicle::restingOnSideOrRoof(Collision& world) const {
  const int32_t r[3] = {halfExt[0] - cg[0], halfExt[1] - cg[1], halfExt[2] - cg[2]};
  int64_t spin[3];
  fixedpoint::cross12(angVel, r, spin);
  const int64_t v[3] = {vel[0] + spin[0], vel[1] + spin[1], vel[2] + spin[2]};
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 0x24001000) return false;
  if (dot64(vel, vel) > 0x24000000) return false;

  const Collision::GroundHit ground = world.ground(pos[0] / 4096.0f, pos[1] / 4096.0f, pos[2] / 4096.0f);
  const int32_t g = int32_t(std::lroundf(ground.height * 4096.0f));
  const int32_t n[3] = {int32_t(std::lroundf(ground.nx * 4096.0f)), int32_t(std::lroundf(ground.ny * 4096.0f)),
                        int32_t(std::lroundf(ground.nz * 4096.0f))};
  const int32_t d = pos[2] - g + 818;
  const int16_t* right = orient;
  const int16_t* up = orient + 6;
  // The face that lies on the ground must be within 0.2 units of it: a side
  // half a width from the centre line, the roof the full height above the
  // origin.
  const int32_t side = mul12(halfExt[0], right[2]);
  const int32_t roof = mul12(2 * int64_t(halfExt[2]), up[2]);
  // Lying on one side (right along the normal), on the other side (right against it), or on the
  // roof (up against it).
  return (dot64(right, n) > kAligned && nearGround(d - side)) ||
         (-dot64(right, n) > kAligned && nearGround(d + side)) ||
         (-dot64(up, n) > kAligned && nearGround(d + roof));
}

void Vehicle::handleSettling(Collision* world) {
  if (!physics || grounded || !world || world->data.empty() || !restingOnSideOrRoof(*world)) {
    settleTicks = 0;
    return;
  }
  // On the sixth consecutive resting call, when settleTicks is 5, the body drops to the kinematic
  // level; after that the physics test resets the count.
  if (settleTicks == 5) setToPhysics(false);
  settleTicks += 1;
}
