// A collision world of boxes in one cell, for the camera tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/world_bin_writer.h"
#include "world/collision.h"

namespace vehiclestest {

using testkit::WorldBox;
using testkit::WorldCell;

constexpr int32_t U = 4096;

// World units in 20.12, truncated.
inline int32_t u(double units) { return int32_t(units * U); }

// Cell (70, 50) covers [0, 50) x [0, 50) units.
inline Collision worldOf(std::vector<WorldBox> boxes) {
  WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.boxes = std::move(boxes);
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

// An axis-aligned box from its centre and half extents, in units.
inline WorldBox box(double x, double y, double z, double hx, double hy, double hz, uint16_t flags = 0) {
  return {u(x), u(y), u(z), u(hx), u(hy), u(hz), 0, flags};
}

}  // namespace vehiclestest
