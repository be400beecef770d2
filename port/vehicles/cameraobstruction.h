// Camera obstruction: how long the line from a follow camera to its target
// has been blocked by the static world, and the way back to a view of the
// target once it has been blocked for long enough. Positions are 20.12.
#pragma once

#include <cstdint>

class Collision;

struct CameraObstruction {
  // Ticks a line must stay blocked before recover() moves the camera.
  static constexpr uint32_t kPatience = 5;

  // Counts one tick: the line from the target (raised by 2 units when raise)
  // to the camera blocked adds one, saturating; clear sets 0. Without a
  // loaded collision world the counter becomes 0. Returns the counter.
  uint32_t count(const int* target, const int* camera, bool raise, Collision* collision);

  // After more than kPatience blocked ticks, may move the camera sideways
  // (x, y) beside the obstacle over the target or straight above the
  // target; never changes its z.
  void recover(const int* target, int* camera, Collision* collision) const;

  // Puts the camera straight above the target when 30 units above the
  // camera's height and above the target are clear.
  static void aboveTarget(const int* target, int* camera, Collision& collision);

  uint32_t blockedTicks = 0;  // consecutive blocked ticks, saturating
};
