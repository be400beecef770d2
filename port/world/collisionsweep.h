// Free functions of the collision module shared by its sources: the tests
// that take plain geometry rather than a shape record (a point or sphere
// moving through an axis-aligned box, against a sphere or against a capsule
// along a world axis), the point against a cylinder, and the cells near a
// segment. Every test returns true for a contact; after a miss the
// out-parameters may hold intermediate values.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "world/collision.h"

// A point moving from a to b through an axis-aligned box: the entry point
// and its 4.12 fraction t (0 with point = a when a lies inside).
bool rayVAABB(const Collision::V3& a, const Collision::V3& b, const Collision::Aabb& box, Collision::V3& point,
              int32_t& t);

// A point moving against a sphere of centre m and radius r; contact = m.
bool segVSphere(const Collision::V3& a, const Collision::V3& b, const Collision::V3& m, int32_t r,
                Collision::V3& contact, int32_t& t);

// A point moving against a capsule of radius r whose axis runs from e0 to e1
// along world axis k (0 x, 1 y, 2 z); e0 and e1 differ only on axis k.
bool segVAxisCapsule(int k, const Collision::V3& a, const Collision::V3& b, int32_t r, const Collision::V3& e0,
                     const Collision::V3& e1, Collision::V3& contact, int32_t& t);

// A sphere of radius r moving against an axis-aligned box.
bool sweptSphereVAABB(const Collision::V3& a, const Collision::V3& b, int32_t r, const Collision::Aabb& box,
                      Collision::V3& contact, int32_t& t);

// A point moving from a to b against an upright cylinder: on its side, from
// a start inside its radius, or on the dome of its radius over the top.
bool sweptVertVCylinder(const Collision::V3& a, const Collision::V3& b, const Collision::Cyl& cyl,
                        Collision::V3& contact, Collision::V3& normal, int32_t& t);

// The cells (cx, cy) whose centres lie within 50·√2 units of the segment
// a -> b, among the rectangle of cells spanned by its end points, by column
// then row ascending. Cells outside the grid are listed too.
void cellsNearSegment(const Collision::V3& a, const Collision::V3& b, std::vector<std::pair<int, int>>& list);
