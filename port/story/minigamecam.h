// The close-up camera of the minigames: it slides from the camera it
// replaces to a point beside the player, kept clear of walls, while the
// field of view narrows from 30 to about 20 degrees. Positions are 20.12
// world units, angles 16-bit.
#pragma once

#include <cstdint>

#include "vehicles/cameraobstruction.h"

class Collision;

class MinigameCam {
 public:
  // Starts at `from` and aims for from + direction × distance (direction
  // 4.12), pulled in front of a wall on the way and back to the last step
  // point from which the view of `lookAt` is clear unless `force`.
  void start(Collision& collision, const int* from, uint16_t yaw, uint16_t pitch, const int* direction,
             int distance, const int* lookAt, bool force, uint32_t obstruction);
  // One step of the slide.
  void slide();
  // While active: the slide while it runs, then the obstruction count
  // between the player and the camera.
  void update(const int* player, Collision* collision);

  bool active = false;
  bool sliding = false;
  int32_t position[3] = {};
  int32_t startPos[3] = {};
  int32_t target[3] = {};
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  uint16_t fov = kWideFov;
  uint32_t slideCount = 0;
  CameraObstruction obstruction;

  static constexpr uint16_t kWideFov = 5461;  // 30 degrees
};
