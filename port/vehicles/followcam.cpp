/*
 * Runs the on-foot follow camera, together with the wall-sliding and shake steps that the vehicle
 * camera also calls. Each update() eases pitch toward an angle chosen by whether the line from the
 * target's head to the ideal point is blocked. It turns yaw toward the target's heading only while
 * the target moves, springs the position toward a point behind and above the target, and slides it
 * along box walls. The shared obstruction helper then recovers and counts before shake is applied.
 * reset() sets height from heightFactor and places the camera at its ideal point; target keeps the
 * point given to the latest call.
 */
#include "vehicles/followcam.h"

#include <cmath>
#include <cstdlib>

#include "base/fixedpoint.h"
#include "base/random.h"
#include "world/collision.h"
#include "world/worldrenderer.h"

namespace {

using V3 = Collision::V3;
using namespace fixedpoint;

constexpr uint32_t kViewMask = Collision::kLineFirst | Collision::kLineNeedsBox | Collision::kLineBoxes;
constexpr uint32_t kRoofMask = Collision::kLineFirst | Collision::kLineBoxes;
constexpr int32_t kRoofProbe = 0x66000;       // 102 units up from the head
constexpr int64_t kMinLength2 = 0x28000;      // squared length of a meaningful vector
constexpr int64_t kWalkingAbove = 0x27FFF;    // squared target speed that turns the camera
// This is the cosine above which the camera's look direction and the direction from camera to
// target count as the same bearing in desiredPitch.
constexpr double kAlignedCos = 0.89990234375;
constexpr int32_t kOppositeDelta = 31858;     // beyond this the heading is turned one unit a tick
// Shake stops once the decayed amplitude falls to this value or below.
constexpr int32_t kShakeEnd = 410;
// Pushes out of walls are capped at four per step, and after that the last adjusted candidate
// stands.
constexpr int kMaxPushOuts = 4;

bool loaded(const Collision* collision) { return collision && !collision->data.empty(); }

// The products are taken in int64 so that squared 20.12 components cannot overflow.
int64_t length2(const int* v) { return int64_t(v[0]) * v[0] + int64_t(v[1]) * v[1] + int64_t(v[2]) * v[2]; }

// The horizontal offset from the target to a camera kBehind away, behind yaw.
int32_t behindX(int32_t yaw) { return (sinTrunc4096F(yaw) * -FollowPedCam::kBehind) >> 12; }
// Both offsets multiply a 4096-scaled trig value by −kBehind and shift right by 12.
int32_t behindY(int32_t yaw) { return (cosTrunc4096F(yaw) * -FollowPedCam::kBehind) >> 12; }

}  // namespace

void FollowPedCam::reset(const int* point, int16_t heading) {
  // heightFactor is rounded to 4096ths and multiplied by 35. Example: 1.0 gives 4096·35 = 143360.
  height = int32_t(std::trunc(heightFactor * 4096.0f + 0.5f)) * 35;
  for (int i = 0; i < 3; ++i) target[i] = point[i];
  yaw = heading;
  idealPoint(pos);
  for (int i = 0; i < 3; ++i) {
    vel[i] = 0;
    shakeOffset[i] = 0;
  }
  pitchVel = 0;
  shakeAmp = 0;
  pitch = kRestPitch;
}

void FollowPedCam::idealPoint(int32_t* out) const {
  out[0] = target[0] + behindX(yaw);
  out[1] = target[1] + behindY(yaw);
  out[2] = target[2] + height + kHead;
}

bool FollowPedCam::viewBlocked(Collision& collision) const {
  int32_t ideal[3];
  idealPoint(ideal);
  const V3 head = {target[0], target[1], target[2] + kHead};
  // The line runs from the head, kHead above the target, to where the camera would ideally be
  // rather than to its current pos.
  return collision.staticLine(head, {ideal[0], ideal[1], ideal[2]}, kViewMask, nullptr);
}

bool FollowPedCam::canSeeTarget(Collision* collision) const { return !loaded(collision) || !viewBlocked(*collision); }

// With the view blocked, a camera still roughly in its place behind the
// target keeps its pitch when something hangs over the target (a straight
// down view would only see that), and looks straight down otherwise.
int32_t FollowPedCam::desiredPitch(Collision* collision, bool& clear) const {
  // clear is written on every path, and update passes it on to stepYaw.
  clear = !loaded(collision) || !viewBlocked(*collision);
  if (clear) return kRestPitchAngle;

  // v points from the camera to the target, and w is the horizontal part of the look direction. If
  // either is no longer than kMinLength2 squared, there is no usable bearing and the camera looks
  // straight down.
  const int64_t v[2] = {int64_t(target[0]) - pos[0], int64_t(target[1]) - pos[1]};
  const int64_t w[2] = {sinCosTrunc4096F(yaw, pitch), cosCosTrunc4096F(yaw, pitch)};
  const int64_t vv = v[0] * v[0] + v[1] * v[1];
  const int64_t ww = w[0] * w[0] + w[1] * w[1];
  if (vv > kMinLength2 && ww > kMinLength2) {
    const double cosine = double(v[0] * w[0] + v[1] * w[1]) / (std::sqrt(double(vv)) * std::sqrt(double(ww)));
    if (cosine > kAlignedCos) {
      const V3 head = {target[0], target[1], target[2] + kHead};
      const V3 above = {target[0], target[1], target[2] + kRoofProbe};
      // A hit above the head means something hangs overhead, so the camera keeps kRestPitchAngle.
      return collision->staticLine(head, above, kRoofMask, nullptr) ? kRestPitchAngle : kDownPitch;
    }
  }
  return kDownPitch;
}

void FollowPedCam::stepPitch(int32_t desired) {
  const int32_t delta = angleDelta(desired, pitch);
  // pitchVel is in 4096ths: 399 times the gap plus 1998/4096 of the old value. Only its integer
  // part moves pitch. Example: a gap of 100 from rest gives pitchVel 39900 and a step of 9.
  pitchVel = int32_t(int64_t(delta) * 399 + ((int64_t(pitchVel) * 1998) >> 12));
  pitch = int16_t(uint16_t(pitch + (pitchVel >> 12)));
}

void FollowPedCam::stepYaw(int16_t heading, const int* targetVelocity, bool clear) {
  // A heading nearly opposite turns by clampStep with limit 1. Otherwise the gap is divided by 2
  // when the view is clear or by 3 when blocked, then limited to 33 or 100. Example: clear with
  // delta 90 passes 45 to clampStep with limit 33.
  if (length2(targetVelocity) <= kWalkingAbove) return;
  int32_t delta = angleDelta(heading, yaw);
  int32_t step;
  if (std::abs(delta) > kOppositeDelta) {
    step = clampStep(delta, 1);
  } else {
    const int32_t k = clear ? 2 : 3;
    const int32_t limit = clear ? 33 : 100;
    if (std::abs(delta) > k) delta /= k;
    step = clampStep(delta, limit);
  }
  yaw = int16_t(uint16_t(yaw + step));
}

void FollowPedCam::stepPosition(int64_t* candidate) {
  // The horizontal offset is −3·sin·|cos pitch|/512. Example: sin 4096 with a level pitch gives
  // −98304. Tilting shrinks |cos|, which draws the camera closer. Horizontal stiffness is 819,
  // vertical is 1638, and damping keeps 909/4096.
  const int64_t cp = std::abs(cosTrunc4096F(pitch));
  const int64_t sy = sinTrunc4096F(yaw);
  const int64_t cy = cosTrunc4096F(yaw);
  const int64_t desired[3] = {
      target[0] + (((-3 * sy * cp) << 23) >> 32),
      target[1] + (((-3 * cy * cp) << 23) >> 32),
      int64_t(target[2]) + height + kHead,
  };
  for (int i = 0; i < 3; ++i) {
    const int64_t stiffness = i < 2 ? 819 : 1638;
    vel[i] = int32_t((((desired[i] - pos[i]) * stiffness) >> 12) + ((int64_t(vel[i]) * 909) >> 12));
    candidate[i] = int64_t(pos[i]) + vel[i];
  }
}

int Camera_SlideAlongWalls(const int32_t* start, int64_t* candidate, Collision& collision) {
  V3 from = {start[0], start[1], start[2]};
  V3 hit{}, normal{};
  int push = 0;
  for (; push < kMaxPushOuts; ++push) {
    const V3 to = {int32_t(candidate[0]), int32_t(candidate[1]), int32_t(candidate[2])};
    // When a sweep is clear the loop ends, and the count of push-outs made so far is returned,
    // which is 0 if the first sweep is clear.
    if (!collision.sweptSphereHitsBoxes(from, to, FollowPedCam::kRadius, hit, normal)) break;
    int64_t n[3];
    for (int i = 0; i < 3; ++i) n[i] = (int64_t(normal[i]) * 66176) >> 16;
    int64_t depth = 0;
    // depth is how far the candidate lies behind the hit point along n. The candidate loses that
    // component and gains kRadius along n, and the next sweep starts from the hit point pushed off
    // the wall by the same amount.
    for (int i = 0; i < 3; ++i) depth += (candidate[i] - hit[i]) * n[i];
    depth >>= 12;
    for (int i = 0; i < 3; ++i) {
      const int64_t clearance = (n[i] * FollowPedCam::kRadius) >> 12;
      from[i] = int32_t(hit[i] + clearance);
      candidate[i] = candidate[i] - ((n[i] * depth) >> 12) + clearance;
    }
  }
  return push;
}

int FollowPedCam::slideAlongWalls(int64_t* candidate, Collision& collision) const {
  return Camera_SlideAlongWalls(pos, candidate, collision);
}

void Camera_ShakeStep(int32_t* pos, int32_t& amplitude, int32_t decay, int32_t* offset) {
  if (amplitude == 0) return;
  // pos already carries the previous offset, so that offset comes off first. x and y are centred
  // by subtracting a, while z is not.
  for (int i = 0; i < 3; ++i) pos[i] -= offset[i];
  const int32_t a = amplitude;
  offset[0] = int32_t(Rand32Critical(unsigned(2 * a))) - a;
  offset[1] = int32_t(Rand32Critical(unsigned(2 * a))) - a;
  offset[2] = int32_t(Rand32Critical(unsigned(a)));
  const int32_t next = int32_t((int64_t(a) * decay) >> 12);
  // When decay ends the shake, the new draw is discarded and pos stays unshaken. Example: a = 1000
  // with decay 2048 continues at 500, then ends at 250.
  if (next <= kShakeEnd) {
    amplitude = 0;
    for (int i = 0; i < 3; ++i) offset[i] = 0;
    return;
  }
  amplitude = next;
  for (int i = 0; i < 3; ++i) pos[i] += offset[i];
}

void FollowPedCam::stepShake() { Camera_ShakeStep(pos, shakeAmp, shakeDecay, shakeOffset); }

void FollowPedCam::update(const int* point, int16_t heading, const int* targetVelocity, Collision* collision) {
  bool clear = true;
  // Pitch is chosen against the previous target, before target is updated.
  stepPitch(desiredPitch(collision, clear));
  for (int i = 0; i < 3; ++i) target[i] = point[i];
  stepYaw(heading, targetVelocity, clear);

  int64_t candidate[3];
  stepPosition(candidate);
  if (loaded(collision)) slideAlongWalls(candidate, *collision);
  for (int i = 0; i < 3; ++i) pos[i] = int32_t(candidate[i]);

  // recover runs before count, so any move it makes is judged by this tick's count.
  obstruction.recover(target, pos, collision);
  obstruction.count(target, pos, true, collision);
  stepShake();
}

int32_t FollowPedCam::tryToFaceAngle(int16_t angle, const int* velocity, int divisor, int maxStep) {
  // This follows the same rules as stepYaw, but the caller chooses the divisor and limit, the
  // speed threshold is kMinLength2 with <, and a divisor of 1 or less skips the division. It
  // returns the step applied, or 0 when velocity is too small.
  if (length2(velocity) < kMinLength2) return 0;
  int32_t delta = angleDelta(angle, yaw);
  int32_t step;
  if (std::abs(delta) >= kOppositeDelta + 1) {
    step = clampStep(delta, 1);
  } else {
    if (std::abs(delta) > divisor && divisor > 1) delta /= divisor;
    step = clampStep(delta, maxStep);
  }
  yaw = int16_t(uint16_t(yaw + step));
  return step;
}

void FollowPedCam::position(float* out) const {
  for (int i = 0; i < 3; ++i) out[i] = float(pos[i]) / 4096.0f;
}

void FollowPedCam::toWorldCamera(WorldCamera& camera) const {
  position(camera.position);
  camera.setYawPitch(-angleToDegreesF(yaw), angleToDegreesF(pitch));
  camera.fovY = 60.0f;
  camera.nearZ = 0.39990234375f;
  camera.farZ = 150.0f;
}
