// The on-foot follow camera: a spring that keeps the camera behind and
// above the walking body. Positions 20.12, angles 16-bit.
#pragma once

#include <cstdint>

#include "vehicles/cameraobstruction.h"

class FollowPedCam {
 public:
  static constexpr int32_t kBehind = 52272;  // 12.76 units
  static constexpr int16_t kRestPitch = -10536;  // 55000 as a 16-bit angle

  // Places the camera behind a point at its default distance and pitch.
  void reset(const int* target, int16_t heading);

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
};
