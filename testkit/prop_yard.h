// A small collision world for loose-prop bodies: one 50-unit cell, cell
// (70, 50), covering (0..50, 0..50) units, with solid ground at height 0, a
// strip of open water along its east edge and one shape of each kind well
// apart: a crate, a wall, two bollards (one flagged), a raised floor of two
// triangles and a wall of two triangles. Positions in the accessors are 20.12.
#pragma once

#include <array>
#include <cstdint>

#include "testkit/bytes.h"
#include "testkit/world_bin_writer.h"

namespace testkit {

namespace prop_yard {

constexpr int32_t U = 4096;

// A point of the yard in 20.12, from unit coordinates.
constexpr std::array<int32_t, 3> at(double x, double y, double z) {
  return {int32_t(x * U), int32_t(y * U), int32_t(z * U)};
}

// A box 4 x 4 units, its top 2 units up, centred on (10, 10).
constexpr std::array<int32_t, 3> kCrateCentre = at(10, 10, 1);
constexpr int32_t kCrateTop = 2 * U;
// A box wall, 1 unit thick, 10 long and 4 high, across x = 9.5 .. 10.5
// for y = 20 .. 30.
constexpr int32_t kWallWestFace = int32_t(9.5 * U);
// An upright cylinder of radius 1.5 units and height 2 at (25, 10).
constexpr std::array<int32_t, 3> kBollardBase = at(25, 10, 0);
constexpr int32_t kBollardRadius = int32_t(1.5 * U);
constexpr int32_t kBollardTop = 2 * U;
// The same cylinder at (15, 40) with a non-zero flag word.
constexpr std::array<int32_t, 3> kFlaggedBollardBase = at(15, 40, 0);
// Two triangles covering (20..30, 20..30) at height 1, facing up.
constexpr int32_t kFloorHeight = U;
// Two triangles in the plane x = 35 for y = 20 .. 30, z = 0 .. 4, facing -x.
constexpr int32_t kTriWallX = 35 * U;
// Open water (ground code 2) for x from 40 units on.
constexpr int32_t kWaterFromX = 40 * U;

WorldCell cell();
// world.bin holding the yard's cell.
Bytes world();

}  // namespace prop_yard

}  // namespace testkit
