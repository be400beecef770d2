// The in-vehicle follow camera: a high camera behind the player's vehicle
// that rises and closes in with speed, is pulled by springs toward its ideal
// point, keeps its bearing while the vehicle stands, swings in front after
// the vehicle has reversed for a second, slides along walls, limits how fast
// it turns and tilts, and shakes. Positions 20.12, angles 16-bit.
#pragma once

#include <cstdint>

#include "vehicles/cameraobstruction.h"

class Collision;
class Vehicle;
struct WorldCamera;

class FollowCarCam {
 public:
  static constexpr uint16_t kRestPitch = 54500;
  static constexpr int32_t kLongVehicle = 22117;  // half length beyond which height and distance are fixed
  static constexpr int32_t kLookBackSpeed = 32768;
  static constexpr int8_t kLookBackAfter = 30;    // reversing ticks before the camera swings in front

  // The ideal height above the vehicle and distance behind it for the
  // vehicle's speed, height and length. The distance turns negative at high
  // speed: the ideal point then lies in front of the vehicle.
  static void idealHeightDistance(const Vehicle& vehicle, int32_t& height, int32_t& distance);

  void setBehind(const Vehicle& vehicle);
  void inherit(const int* position, unsigned short yaw, unsigned short pitch, unsigned int obstruction);
  void update(const Vehicle& vehicle, Collision* collision);
  void toWorldCamera(WorldCamera& camera) const;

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

 private:
  void stepLookBack(const Vehicle& vehicle);
  void idealPoint(const Vehicle& vehicle, int64_t* out);
  void stepSprings(const int64_t* ideal, int64_t* candidate);
  void stepAngles(const Vehicle& vehicle);
};
