#include "vehicles/followcam.h"

// The spring's placement comes with the camera's own change; until then the
// camera looks from the target along its heading at the resting pitch.
void FollowPedCam::reset(const int* point, int16_t heading) {
  for (int i = 0; i < 3; ++i) {
    target[i] = point[i];
    pos[i] = point[i];
    vel[i] = 0;
  }
  yaw = heading;
  pitch = kRestPitch;
  pitchVel = 0;
}
