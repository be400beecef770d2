// The on-foot follow camera: a spring that keeps the camera behind and
// above the walking body, looking down steeply. It swings behind the
// body's heading while the body moves, looks straight down when a wall
// hides the body, slides along walls instead of passing through them and
// shakes after nearby explosions. Positions 20.12, angles 16-bit.
#pragma once

#include <cstdint>

#include "vehicles/cameraobstruction.h"

class Collision;
struct WorldCamera;

// Shared by the follow cameras: sweeps a sphere of radius 1.3 units from
// `from` to the candidate and pushes the candidate back out along each
// contact normal, at most four times; returns the number of push-outs made.
int Camera_SlideAlongWalls(const int32_t* from, int64_t* candidate, Collision& collision);
// One step of a camera shake: takes the last offset off the position, draws
// a new one from the amplitude, decays the amplitude and ends the shake once
// it is small.
void Camera_ShakeStep(int32_t* pos, int32_t& amplitude, int32_t decay, int32_t* offset);

class FollowPedCam {
 public:
  static constexpr int32_t kBehind = 52272;       // 12.76 units
  static constexpr int32_t kHead = 8192;          // target's head above its base point
  static constexpr int32_t kRadius = 5325;        // 1.3 units kept off walls
  static constexpr int16_t kRestPitch = -10536;   // 55000 as a 16-bit angle
  static constexpr int32_t kRestPitchAngle = 55000;
  static constexpr int32_t kDownPitch = 0xC000;   // straight down

  // Places the camera behind a point at its default distance and pitch.
  void reset(const int* target, int16_t heading);
  // One tick: follows the target, turns toward heading while the target
  // moves, slides along walls and shakes.
  void update(const int* target, int16_t heading, const int* targetVelocity, Collision* collision);
  void toWorldCamera(WorldCamera& camera) const;
  // The position in units.
  void position(float* out) const;
  // True when the line from the target's head to the ideal camera point for
  // the current yaw is free of the static world (or there is none).
  bool canSeeTarget(Collision* collision) const;
  // Turns the yaw toward angle by at most maxStep (a share 1/divisor of the
  // difference) while velocity is fast enough; returns the step taken.
  int32_t tryToFaceAngle(int16_t angle, const int* velocity, int divisor, int maxStep);
  // Sweeps the sphere from the current position to the candidate and pushes
  // the candidate back out along each contact normal, at most four times;
  // returns the number of push-outs made.
  int slideAlongWalls(int64_t* candidate, Collision& collision) const;

  int32_t height = 0;
  float heightFactor = 0.72f;
  int16_t yaw = 0;
  int32_t pos[3] = {};
  int32_t vel[3] = {};
  int32_t target[3] = {};
  int16_t pitch = kRestPitch;
  int32_t pitchVel = 0;
  CameraObstruction obstruction;
  int32_t shakeAmp = 0;
  int32_t shakeDecay = 0;
  int32_t shakeOffset[3] = {};

 private:
  // The camera point of the resting spring for the current yaw and height.
  void idealPoint(int32_t* out) const;
  bool viewBlocked(Collision& collision) const;
  int32_t desiredPitch(Collision* collision, bool& clear) const;
  void stepPitch(int32_t desired);
  void stepYaw(int16_t heading, const int* targetVelocity, bool clear);
  void stepPosition(int64_t* candidate);
  void stepShake();
};
