/*
 * Builds one collision cell, (70, 50), holding two boxes, two cylinders, two triangle meshes and a
 * ground grid, and wraps it into a world.bin. Positions come from the kCrateCentre, kBollardBase
 * and kFlaggedBollardBase constants, so a test can look up where each solid lies.
 */
#include "testkit/prop_yard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace testkit {

namespace prop_yard {

namespace {

constexpr int kCx = 70, kCy = 50;
// Forty squares of 1.25 units cover the cell's 50-unit side.
constexpr int kGroundSquares = 40;   // 1.25-unit squares per side
constexpr int kFirstWaterSquare = 32;  // x = 40 units

// The bounds cover x and y only, and the first point seeds them, so points must not be empty.
WorldMesh mesh(std::vector<std::array<int32_t, 3>> points, std::vector<WorldTri> tris) {
  WorldMesh m;
  m.min_x = m.max_x = points[0][0];
  m.min_y = m.max_y = points[0][1];
  for (const auto& p : points) {
    m.min_x = std::min(m.min_x, p[0]);
    m.max_x = std::max(m.max_x, p[0]);
    m.min_y = std::min(m.min_y, p[1]);
    m.max_y = std::max(m.max_y, p[1]);
  }
  m.points = std::move(points);
  m.tris = std::move(tris);
  return m;
}

}  // namespace

WorldCell cell() {
  WorldCell c;
  c.cx = kCx;
  c.cy = kCy;
  c.boxes = {{kCrateCentre[0], kCrateCentre[1], kCrateCentre[2], 2 * U, 2 * U, U, 0, 0},
             {10 * U, 25 * U, 2 * U, U / 2, 5 * U, 2 * U, 0, 0}};
  c.cyls = {{kBollardBase[0], kBollardBase[1], kBollardBase[2], kBollardRadius, kBollardTop, 0},
            {kFlaggedBollardBase[0], kFlaggedBollardBase[1], kFlaggedBollardBase[2], kBollardRadius, kBollardTop, 1}};
  // Corners listed so that each triangle's normal faces the stated way.
  c.meshes = {mesh({at(20, 20, 1), at(30, 20, 1), at(30, 30, 1), at(20, 30, 1)}, {{0, 1, 2}, {0, 2, 3}}),
              mesh({at(35, 20, 0), at(35, 30, 4), at(35, 30, 0), at(35, 20, 4)}, {{0, 1, 2}, {0, 3, 1}})};
  c.ground = world_ground(1);
  // Columns 32 to 39 of every row are set to 2, a strip 8 squares (10 units) wide from x = 40 to
  // the cell's edge.
  for (int gx = kFirstWaterSquare; gx < kGroundSquares; ++gx) {
    for (int gy = 0; gy < kGroundSquares; ++gy) world_ground_set(*c.ground, gx, gy, 2);
  }
  return c;
}

// The result is a world.bin holding just this cell.
Bytes world() { return world_bin({cell()}, 14000); }

}  // namespace prop_yard

}  // namespace testkit
