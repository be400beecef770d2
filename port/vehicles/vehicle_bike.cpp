// Bikes: the roll lean, the pitch, the rider's foot, holding a ridden bike
// up, laying a riderless one down, and when the rider is thrown; and the
// shaking of a damaged vehicle.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/random.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"

using namespace fixedpoint;

namespace {

// Clamp range of bikePitch: the positive branch of updatePitch stops at kPitchMax, the other
// branch at kPitchMin.
constexpr int32_t kPitchMax = 2916;
constexpr int32_t kPitchMin = -3686;
constexpr int kHoldSpeed = 16792;   // a bike below this without pedal is held (about 4.1 units/s)
constexpr int kAssistSpeed = 8191;
constexpr int kFootSpeed = 0x3FFF;  // 4 units/s
// footDown grows by kFootStep while it is at most kFootMax, so from 0 it stops at 2205 after nine
// steps.
constexpr int32_t kFootMax = 2047;
constexpr int32_t kFootStep = 245;
constexpr int32_t kThrowUpZ = 2047;  // tilted by 60 degrees or more

// The 16-bit angle of a 4.12 radian value.
int32_t angle16(int32_t x) { return int32_t(((int64_t(x) * 0x28BE630) >> 8) >> 16); }
// 65536 is a full turn and results are scaled by 4096; cos12 shifts the angle a quarter turn, so
// cos12(0) is 4096.
int32_t sin12(int32_t a) { return int32_t(std::sin(float(a) * 6.2831855f / 65536.0f) * 4096.0f); }
int32_t cos12(int32_t a) { return int32_t(std::sin(float(a + 0x4000) * 6.2831855f / 65536.0f) * 4096.0f); }

// |v| > 2048 as the unsigned test v + 2048 > 4096.
bool beyondHalf(int32_t v) { return uint32_t(v + 2048) > 4096u; }

}  // namespace

// Same test as the foot-lowering branch of bikeAct, made on the throttle value bikeAct stored
// last.
bool Vehicle::bikeLeaning() const {
  return speed() <= kFootSpeed && !bikeThrottle && occupants[0] != -1 && riderAboard;
}

void Vehicle::bikeAct(const Controls& c) {
  const int s = speed();
  // e is speed / 20 in the same scale, so s = 40960 gives 2048; only the foot-raising branch can
  // exceed 819 and so needs the 4096 cap.
  int64_t e = ((int64_t(s) << 32) / 81920) >> 20;
  const bool rider = occupants[0] != -1;

  if (s > kFootSpeed || bikeThrottle || !rider || !riderAboard) {
    if (footDown > 0) footDown -= kFootStep;
    e = std::min<int64_t>(e, 4096);
  } else if (footDown <= kFootMax) {
    footDown += kFootStep;
  }
  // Stored after the tests above, so they see the previous call's throttle.
  bikeThrottle = c.throttle != 0;

  // The lean closes 819/4096 of the gap to e × demand / 4096 each call and decays toward 0 without
  // contact; e = steer = 4096 gives a target of 5324 and a first step of 1064.
  const int64_t demand = contact ? (int64_t(c.steer) * 1331) >> 10 : 0;
  lean += int32_t(((((e << 20) * demand) >> 32) - lean) * 819 >> 12);

  if (gear < 0)
    for (Tyre& t : tyres) t.spin = std::max(t.spin, -0x18000);

  updatePitch(c);
  const int16_t* right = orient;
  const int16_t* forward = orient + 3;
  const int16_t* up = orient + 6;

  if (rider) {
    bikeFallen = 0;
    if (c.throttle == 0 && s <= kHoldSpeed) {
      std::fill(vel, vel + 3, 0);
      std::fill(angVel, angVel + 3, 0);
    }
    if (s <= kAssistSpeed || (!grounded && contact)) holdUpright();
    return;
  }

  const bool lyingFlat = up[2] <= 326;
  // bikeFallFast is latched on the first riderless call and kept until a rider clears bikeFallen.
  if (!bikeFallen) {
    bikeFallen = 1;
    bikeFallFast = s > 0x4000;
  }
  if (s <= kHoldSpeed && c.throttle == 0 && lyingFlat) {
    std::fill(vel, vel + 3, 0);
    std::fill(angVel, angVel + 3, 0);
    if (physics) setToPhysics(false);
    return;
  }
  // A bike that fell fast, is still in contact, is under a speed bound and has forward z of at
  // most 2047 gets a spin about its forward axis; the spin's sign follows right[2], and it is
  // stronger while up z exceeds 819.
  if (physics && contact && bikeFallFast && (dot64(vel, vel) >> 12) <= 0x3FFFFFF && std::abs(forward[2]) <= 2047) {
    grounded = 0;
    int32_t g;
    if (up[2] <= 819)
      g = right[2] < 0 ? 2867 : -2867;
    else
      g = right[2] < 0 ? 6143 : -6144;
    for (int k = 0; k < 3; ++k) angVel[k] += mul12(forward[k], g);
  }
}

// The velocity change since the previous call, taken against the forward axis and scaled by
// 31/4096 into g, drives bikePitchRate together with a sin/cos term of the pitch; steering past
// half either way replaces that drive with a fixed step.
void Vehicle::updatePitch(const Controls& c) {
  const int16_t* forward = orient + 3;
  bikePitchPrev = bikePitch;
  int32_t dv[3];
  for (int k = 0; k < 3; ++k) {
    dv[k] = sub32(vel[k], prevVel[k]);
    prevVel[k] = vel[k];
  }
  const int64_t along = -(dot64(forward, dv) >> 12);
  const int64_t g = (along * 0x1F00000) >> 32;
  const bool steered = beyondHalf(lean) || beyondHalf(c.steer);

  if (bikePitch > 0) {
    int64_t b = -122;
    if (!steered) {
      const int32_t a = angle16(bikePitch - kPitchMax);
      b = ((((int64_t(sin12(a)) * 0x3700000) >> 33) + ((int64_t(cos12(a)) * g) >> 12)) * 510) >> 9;
    }
    bikePitchRate += int32_t(b);
    const int32_t n = bikePitch + bikePitchRate - 204;
    if (n <= 0) {
      bikePitch = 0;
      bikePitchRate = std::max(bikePitchRate, 0);
    } else if (n <= kPitchMax) {
      bikePitch = n;
    } else {
      bikePitch = kPitchMax;
      bikePitchRate = std::min(bikePitchRate, 0);
    }
    return;
  }

  int64_t d = 121;
  if (!steered && contact) {
    const int32_t a = angle16(bikePitch + 4096);
    d = ((((int64_t(sin12(a)) * 55) >> 12) + ((int64_t(cos12(a)) * g) >> 12)) * 510) >> 9;
  }
  bikePitchRate += int32_t(d);
  bikePitch += bikePitchRate;
  if (bikePitch > 0) {
    bikePitch = 0;
    bikePitchRate = 0;
  } else if (bikePitch < kPitchMin) {
    bikePitch = kPitchMin;
    bikePitchRate = std::max(bikePitchRate, 0);
  }
}

// Does nothing while up z exceeds 4054; while forward z is within 408 of level, angVel gains
// forward × 3 × right[2] / 4096.
void Vehicle::holdUpright() {
  const int16_t* right = orient;
  const int16_t* forward = orient + 3;
  if (orient[8] > 4054) return;
  if (!physics) setToPhysics(true);
  if (std::abs(forward[2]) <= 408) {
    const int64_t k = int64_t(right[2]) * 3;
    for (int i = 0; i < 3; ++i) angVel[i] += int32_t((forward[i] * k) >> 12);
  }
}

void Vehicle::checkForDriverFallingOut() {
  if (riderFixed || occupants[0] == -1 || orient[8] > kThrowUpZ || !riderCanFall || riderThrown) return;
  riderThrown = 1;
  riderThrowImpulse[0] = -orient[3];
  riderThrowImpulse[1] = -orient[4];
  riderThrowImpulse[2] = 0;
}

// a grows with squared speed, capped at 0x384000, and with 160 - health; at health 60 and the cap
// it is 857782, past 0x7AFFF, so the fixed draw of 72 applies.
void Vehicle::damageWobble() {
  if (health >= 160 || !contact) return;
  const int64_t w = std::min<int64_t>(dot64(vel, vel) >> 12, 0x384000);
  const int64_t a = (((((w >> 9) * (int64_t(160 - health) << 12)) * 5) >> 21) * 122);
  int32_t& bounceRate = sway[6];
  if (a > 0x7AFFF) {
    bounceRate += int32_t(Rand32Critical(72)) - 36;
    return;
  }
  // At a = 0x7AFFF this gives 36, the same half-range as the fixed branch; r = 0 adds nothing.
  const int64_t r = (((a >> 12) * 1228) >> 12);
  if (r != 0) bounceRate += int32_t(Rand32Critical(unsigned(2 * r))) - int32_t(r);
}
