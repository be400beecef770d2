/*
 * Drives the vehicle follow camera one tick at a time. update() builds an ideal point behind the
 * vehicle, or in front of it while looking back, and pulls the position toward it with a damped
 * spring. It then slides the result along walls, turns yaw and pitch at limits that depend on
 * speed, counts view obstruction and applies shake. setBehind() and inherit() replace the whole
 * state and zero velocity, shake and look-back, so the next update starts from rest. Speed comes
 * from Vehicle::speed(); positions are 20.12 and angles wrap in 16 bits.
 */
#include "vehicles/carcam.h"

#include <algorithm>
#include <cmath>

#include "base/fixedpoint.h"
#include "vehicles/followcam.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

using namespace fixedpoint;

constexpr int32_t kBaseHeight = 0x1C000;  // 28 units
constexpr int32_t kMaxHeight = 0x2A000;   // 42 units
constexpr int32_t kBaseDistance = 40960;  // 10 units
// This has the same value as kBaseDistance. It is used for long vehicles, whose distance does not
// change with speed.
constexpr int32_t kLongDistance = 0xA000;
// Speeds above this turn at the full limits in stepAngles; at or below it the limits scale with
// speed.
constexpr int32_t kFastTurns = 24575;

bool loaded(const Collision* collision) { return collision && !collision->data.empty(); }

// The yaw of a camera looking along (dx, dy), as the camera keeps it.
int16_t yawAlong(float dx, float dy) {
  // The clamp keeps h inside the int16 range before negation, so the cast cannot wrap.
  const int h = int(std::atan2(dx, dy) * 10430.0f);
  return int16_t(-std::clamp(h, -32768, 32767));
}

// Callers read three components starting at orient[3] and shift their products right by 12,
// treating them as a 4096-scaled forward vector.
const int16_t* forwardOf(const Vehicle& v) { return &v.orient[3]; }

}  // namespace

void FollowCarCam::idealHeightDistance(const Vehicle& vehicle, int32_t& height, int32_t& distance) {
  // Long vehicles skip the speed terms entirely.
  if (vehicle.halfExt[1] > kLongVehicle) {
    height = kMaxHeight;
    distance = kLongDistance;
    return;
  }
  // rise grows with the square of q, the distance covered per tick. f ramps from 0 to 4096 as
  // speed goes from 81920 to 368640. a is f times the vehicle's height above 8192, held to
  // 0..8192. Example: a vehicle at rest has q, rise, f and a all 0, so height is kBaseHeight and
  // distance is kBaseDistance.
  const int64_t s = vehicle.speed();
  const int64_t q = (s * 0x8800000) >> 32;  // distance covered in one tick
  const int64_t rise = (((fixedpoint::shl64(q * q, 20)) >> 32) * 30720) >> 12;
  const int64_t f = std::min<int64_t>(std::max<int64_t>(s - 81920, 0), 286720) * 4096 / 286720;
  const int64_t a = std::clamp<int64_t>(((int64_t(vehicle.pos[2]) - 8192) * f) >> 12, 0, 8192);
  height = int32_t(std::min<int64_t>(rise - 12 * a + kBaseHeight, kMaxHeight));
  distance = int32_t(kBaseDistance - 6 * a - (rise >> 1));
}

void FollowCarCam::setBehind(const Vehicle& vehicle) {
  const int16_t* f = forwardOf(vehicle);
  for (int i = 0; i < 3; ++i) {
    // The camera starts ten forward-vectors behind the vehicle and kBaseHeight above it. The
    // obstruction counter is cleared along with the motion state.
    pos[i] = vehicle.pos[i] - 10 * f[i];
    vel[i] = 0;
    shakeOffset[i] = 0;
  }
  pos[2] += kBaseHeight;
  pitch = kRestPitch;
  yaw = yawAlong(-10.0f * f[0], 10.0f * f[1]);
  lookBack = 0;
  reverseTicks = 0;
  obstruction.blockedTicks = 0;
  shakeAmp = 0;
}

void FollowCarCam::inherit(const int* position, unsigned short newYaw, unsigned short newPitch,
                           unsigned int obstructionTicks) {
  for (int i = 0; i < 3; ++i) {
    pos[i] = position[i];
    vel[i] = 0;
    shakeOffset[i] = 0;
  }
  yaw = int16_t(newYaw);
  pitch = newPitch;
  // The obstruction count carries over from the camera being replaced, so a view that was already
  // blocked keeps counting toward recovery.
  obstruction.blockedTicks = obstructionTicks;
  lookBack = 0;
  reverseTicks = 0;
  shakeAmp = 0;
}

void FollowCarCam::stepLookBack(const Vehicle& vehicle) {
  const int16_t* f = forwardOf(vehicle);
  // c is the vehicle's velocity along its forward vector. The camera swings in front only after
  // more than kLookBackAfter consecutive ticks of reversing faster than kLookBackSpeed. It swings
  // back as soon as forward speed exceeds kLookBackSpeed, and speeds in between keep the current
  // mode.
  const int64_t c = (int64_t(f[0]) * vehicle.vel[0] + int64_t(f[1]) * vehicle.vel[1]) >> 12;
  if (lookBack == 0) {
    if (c < -kLookBackSpeed) {
      ++reverseTicks;
      if (reverseTicks > kLookBackAfter) lookBack = 1;
    } else {
      reverseTicks = 0;
    }
  } else if (c > kLookBackSpeed) {
    lookBack = 0;
  }
}

void FollowCarCam::idealPoint(const Vehicle& vehicle, int64_t* ideal) {
  int32_t height, distance;
  idealHeightDistance(vehicle, height, distance);
  const int16_t* f = forwardOf(vehicle);
  int64_t offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = (int64_t(f[i]) * -distance) >> 12;

  // stepLookBack runs here, so the look-back state advances once for each idealPoint call, which
  // update makes once per tick.
  stepLookBack(vehicle);
  if (lookBack == 1) {
    offset[0] = -offset[0];
    offset[1] = -offset[1];
  }

  ideal[2] = int64_t(vehicle.pos[2]) + height;
  if (vehicle.speed() != 0) {
    for (int i = 0; i < 2; ++i) ideal[i] = vehicle.pos[i] + offset[i];
    ideal[2] += offset[2];
    return;
  }
  // Standing still: keep the bearing from the vehicle to the camera.
  double g[2] = {double(pos[0]) - vehicle.pos[0], double(pos[1]) - vehicle.pos[1]};
  const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
  int64_t unit[2] = {0, 0};
  // A camera exactly above the vehicle has no bearing. unit stays 0, so the ideal x and y fall on
  // the vehicle.
  if (length > 0)
    for (int i = 0; i < 2; ++i) unit[i] = int64_t(g[i] * 4096.0 / length);
  for (int i = 0; i < 2; ++i) ideal[i] = vehicle.pos[i] + ((unit[i] * distance) >> 12);
}

void FollowCarCam::stepSprings(const int64_t* ideal, int64_t* candidate) {
  // Velocity keeps 500/4096 of itself and adds 400/4096 of the gap to the ideal point. For
  // example, a gap of 4096 from rest gives a velocity of 400. z scales its gap by the multiply and
  // shift before applying the same gains.
  for (int i = 0; i < 2; ++i)
    vel[i] = int32_t(((int64_t(vel[i]) * 500) >> 12) + (((ideal[i] - pos[i]) * 400) >> 12));
  const int64_t dz = ((ideal[2] - pos[2]) * 0x19900000) >> 32;
  vel[2] = int32_t(((dz * 400) >> 12) + ((int64_t(vel[2]) * 500) >> 12));
  for (int i = 0; i < 3; ++i) candidate[i] = int64_t(pos[i]) + vel[i];
}

void FollowCarCam::stepAngles(const Vehicle& vehicle) {
  const int64_t s = vehicle.speed();
  int32_t pitchLimit = 1024, yawLimit = 1820;
  // At or below kFastTurns the limits scale linearly from 64. Example: s = 12288 gives k = 2048, a
  // pitch limit of 544 and a yaw limit of 942.
  if (s <= kFastTurns) {
    const int64_t k = s * 4096 / 24576;
    pitchLimit = int32_t(64 + ((k * 960) >> 12));
    yawLimit = int32_t(64 + ((k * 1756) >> 12));
  }
  pitch = uint16_t(pitch + clampStep(angleDelta(kRestPitch, pitch), pitchLimit));
  const int16_t wanted = yawAlong(float(pos[0] - vehicle.pos[0]), float(vehicle.pos[1] - pos[1]));
  yaw = int16_t(uint16_t(yaw + clampStep(angleDelta(wanted, yaw), yawLimit)));
}

void FollowCarCam::update(const Vehicle& vehicle, Collision* collision) {
  int64_t ideal[3], candidate[3];
  idealPoint(vehicle, ideal);
  stepSprings(ideal, candidate);
  // Walls are slid from the previous pos before it is overwritten. Angles and obstruction then use
  // the new position, and shake displaces it last.
  if (loaded(collision)) Camera_SlideAlongWalls(pos, candidate, *collision);
  for (int i = 0; i < 3; ++i) pos[i] = int32_t(candidate[i]);

  stepAngles(vehicle);
  // The count uses raise false and its result is not used here; the counter travels with the
  // camera in obstruction.blockedTicks.
  obstruction.count(vehicle.pos, pos, false, collision);
  Camera_ShakeStep(pos, shakeAmp, shakeDecay, shakeOffset);
}

void FollowCarCam::toWorldCamera(WorldCamera& camera) const {
  // Dividing by 4096 turns 20.12 into float units; yaw's sign is flipped for setYawPitch.
  for (int i = 0; i < 3; ++i) camera.position[i] = float(pos[i]) / 4096.0f;
  camera.setYawPitch(-angleToDegreesF(yaw), angleToDegreesF(pitch));
  camera.fovY = 60.0f;
  camera.nearZ = 0.39990234375f;
  camera.farZ = 150.0f;
}
