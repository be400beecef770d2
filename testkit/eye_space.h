// Where a world point lies as a camera shows it, through the camera's own
// view matrix: x to the right of the screen's centre, y up it, z towards the
// viewer (negative in front of the camera), in world units.
#pragma once

#include <array>

#include "world/worldrenderer.h"

namespace testkit {

inline std::array<float, 3> eye_point(const WorldCamera& camera, const float* p) {
  float m[16];
  camera.viewMatrix(m);
  std::array<float, 3> eye{};
  for (int row = 0; row < 3; ++row) eye[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
  return eye;
}

}  // namespace testkit
