#include "vehicles/carcam.h"

#include "game/fixedpoint.h"
#include "world/worldrenderer.h"

void FollowCarCam::toWorldCamera(WorldCamera& camera) const {
  for (int i = 0; i < 3; ++i) camera.position[i] = static_cast<float>(pos[i]) / 4096.0f;
  camera.setYawPitch(-fixedpoint::angleToDegreesF(yaw), fixedpoint::angleToDegreesF(pitch));
  camera.fovY = 60.0f;
  camera.nearZ = 0.39990234375f;
  camera.farZ = 150.0f;
}

// The in-vehicle camera's springs come with its own change; until then it
// stays where it was.
void FollowCarCam::update(const Vehicle&, Collision*) {}
