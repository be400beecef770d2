// The in-vehicle follow camera. Positions 20.12, angles 16-bit.
#pragma once

#include <cstdint>

#include "vehicles/cameraobstruction.h"

struct WorldCamera;
class Collision;
class Vehicle;

class FollowCarCam {
 public:
  static constexpr uint16_t kRestPitch = 54500;

  // Position / 4096 looking along yaw and pitch; field of view 60, near
  // 0.39990234375, far 150.
  void toWorldCamera(WorldCamera& camera) const;
  // One tick behind the vehicle.
  void update(const Vehicle& vehicle, Collision* collision);

  int32_t pos[3] = {};
  int32_t vel[3] = {};
  uint16_t pitch = kRestPitch;
  int16_t yaw = 0;
  int32_t lookBack = 0;  // 0 behind the vehicle, 1 in front of it
  int8_t reverseTicks = 0;
  CameraObstruction obstruction;
  int32_t shakeAmp = 0;
  int32_t shakeDecay = 0;
  int32_t shakeOffset[3] = {};
};
