// Camera obstruction: how long the line from a follow camera to its target
// has been blocked.
#pragma once

#include <cstdint>

struct CameraObstruction {
  uint32_t blockedTicks = 0;  // consecutive blocked ticks, saturating
};
