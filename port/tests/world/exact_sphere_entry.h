// The exact geometry that the fixed-point sweeps approximate, in double
// precision: where a point moving from a to b first comes within r of a
// centre, as a fraction of the motion times 4096, and the points and
// distances that check a contact against it.
#pragma once

#include <cmath>
#include <optional>

#include "world/collision.h"

inline std::optional<double> exactSphereEntry(const Collision::V3& a, const Collision::V3& b,
                                              const Collision::V3& centre, double r) {
  double dd = 0, wd = 0, ww = -r * r;
  for (int i = 0; i < 3; ++i) {
    const double d = double(b[i]) - a[i], w = double(a[i]) - centre[i];
    dd += d * d;
    wd += w * d;
    ww += w * w;
  }
  const double disc = wd * wd - dd * ww;
  if (dd <= 0 || disc < 0) return std::nullopt;
  return 4096.0 * (-wd - std::sqrt(disc)) / dd;
}

// The point at 4.12 fraction t of the motion from a to b, to the nearest
// fixed unit.
inline Collision::V3 pointAlong(const Collision::V3& a, const Collision::V3& b, int32_t t) {
  Collision::V3 p;
  for (int i = 0; i < 3; ++i) p[i] = int32_t(std::lround(a[i] + (double(b[i]) - a[i]) * t / 4096));
  return p;
}

// The distance between two fixed-point points.
inline double distanceBetween(const Collision::V3& p, const Collision::V3& q) {
  return std::hypot(double(p[0]) - q[0], double(p[1]) - q[1], double(p[2]) - q[2]);
}
