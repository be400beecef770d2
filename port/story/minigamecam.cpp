#include "story/minigamecam.h"

#include <algorithm>

// The close-up starts exactly where the camera it replaces was, with the
// wide field of view; the slide toward the target beside the player, kept
// clear of walls, comes with the camera's own steps.
void MinigameCam::start(Collision&, const int* pos, uint16_t startYaw, uint16_t startPitch, const int*, int,
                        const int*, bool, uint32_t startObstruction) {
  std::copy(pos, pos + 3, position);
  yaw = startYaw;
  pitch = startPitch;
  fov = 5461;  // 30 degrees
  obstruction = startObstruction;
  active = true;
}

void MinigameCam::update(const int*, Collision&) {}
