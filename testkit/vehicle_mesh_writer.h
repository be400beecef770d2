// A small car model (MG) for the vehicle drawing tests: a box body drawn in
// the paint colour's texture, two translucent rear lamp lenses and a door
// hinged at the front of the right side. Lengths in units; the vertex scale
// makes 256 stored units one unit.
#pragma once

#include <cstdint>

#include "testkit/mg_writer.h"

namespace testkit {

struct VehicleMesh {
  static constexpr float kHalfWidth = 1.0f;   // body x in [-1, 1]
  static constexpr float kHalfLength = 2.0f;  // body y in [-2, 2]
  static constexpr float kBottom = 0.3f;
  static constexpr float kTop = 1.5f;
  static constexpr int8_t kDoorNode = 1;      // the right front door's node
  static constexpr float kDoorThickness = 0.3f;
  static constexpr float kDoorLength = 2.0f;  // from the hinge at y = 1 backwards
  static constexpr float kHingeY = 1.0f;

  uint16_t paintTexture[2] = {0, 0};  // colour 0 and colour 1
  uint16_t burntTexture = 0;          // colour 25
  uint16_t doorTexture = 0;
  uint16_t lampTexture = 0;

  MgWriter writer() const;
};

}  // namespace testkit
