// The intersection tests, the ground query and the segment and
// neighbourhood queries run thousands of times a tick: once the cells they
// touch have been decoded (and a caller's candidate lists have grown) they
// must not touch the heap. This binary counts every allocation
// (testkit/heap_count).
#include <gtest/gtest.h>

#include "testkit/heap_count.h"
#include "testkit/world_bin_samples.h"
#include "world/collision.h"
#include "world/collisionsweep.h"

namespace {

using V3 = Collision::V3;

// Runs every box test and the ground query over a few inputs.
void exercise(Collision& world) {
  const Collision::Box boxes[] = {{0, 0, 0, 4096, 4096, 4096, 0, 0}, {0, 0, 0, 8192, 4096, 4096, 8192, 0}};
  const V3 starts[] = {{-8192, 0, 0}, {-8192, -8192, 2048}, {1000, 0, 0}};
  for (const auto& box : boxes) {
    for (const V3& a : starts) {
      V3 b{a[0] + 16384, a[1] + 12000, a[2]}, c{}, n{};
      int32_t t = 0, depth = 0;
      Collision::Aabb aabb{{-4096, -4096, -4096}, {4096, 4096, 4096}};
      rayVAABB(a, b, aabb, c, t);
      segVSphere(a, b, {0, 0, 0}, 4096, c, t);
      segVAxisCapsule(2, a, b, 1024, {0, 0, 0}, {0, 0, 8192}, c, t);
      sweptSphereVAABB(a, b, 1024, aabb, c, t);
      Collision::sweptSphereVBox(a, b, 1024, box, c, t);
      Collision::sweptVertVBox(a, b, box, c, n, t);
      Collision::sweptCircleVBox(a, b, 1024, 8192, box, c, t);
      Collision::sphereVBox(a, 2048, box, c, n, depth);
      Collision::circleVBox(a, 2048, 8192, box, c, n, depth);
    }
  }
  for (float x : {-3490.0f, -3480.5f, -3455.0f}) {
    for (float y : {-2490.0f, -2445.0f, -2380.0f}) world.ground(x, y, 10.0f);
  }
}

// Runs the cylinder and triangle tests on the sample cells' shapes and every
// segment and neighbourhood query over them.
void exerciseQueries(Collision& world, Collision::Candidates& near) {
  constexpr int32_t U = 4096;
  const V3 points[] = {{-3495 * U, -2495 * U, U}, {-3470 * U, -2440 * U, 2 * U}, {-3460 * U, -2360 * U, 0}};
  for (const V3& p : points) {
    const V3 q{p[0] + 30 * U, p[1] + 45 * U, p[2] - 3 * U};
    world.candidates(p, 3 * U, true, near, false);
    for (const Collision::Cyl* cyl : near.cyls) {
      V3 c, n;
      int32_t t;
      Collision::sweptSphereVCylinder(p, q, U, *cyl, c, n, t);
      Collision::sphereVCylinder(p, U, *cyl);
    }
    for (const Collision::TriRef& tri : near.tris) {
      V3 c, n;
      int32_t t, depth;
      Collision::sweptSphereVTri(p, q, U, tri, c, n, t);
      Collision::sweptVertVTri(p, q, tri, c, n, t);
      Collision::sphereVTri(p, U, tri, c, n, depth);
    }
    Collision::LineHit hit;
    for (uint32_t flags : {0x80000200u, 0x40000F00u, 0x2200u, 0x40001E00u}) world.staticLine(p, q, flags, &hit);
    world.lineHitsBoxes(p, q, true);
    V3 c, n;
    world.sweptSphereHitsBoxes(p, q, U, c, n);
    world.meshNear(p, 2 * U);
    float x = float(p[0]) / U, y = float(p[1]) / U;
    world.pushOut(x, y, 0.0f, 1.0f, 2.0f);
  }
}

TEST(CollisionAllocations, NoneAfterWarmUp) {
  Collision world;
  world.data = testkit::world_bin_samples().at(2).second;
  Collision::Candidates near;
  exercise(world);  // decodes the cells touched
  exerciseQueries(world, near);
  const size_t before = testkit::heap_allocations();
  for (int i = 0; i < 3; ++i) {
    exercise(world);
    exerciseQueries(world, near);
  }
  EXPECT_EQ(testkit::heap_allocations() - before, 0u);
  EXPECT_GE(world.cells.size(), 2u);
}

// A body may first stand in a cell long after the cars' queries decoded it.
TEST(CollisionAllocations, NoneForTheFirstGroundQueryInADecodedCell) {
  Collision world;
  world.data = testkit::world_bin_samples().at(2).second;
  const float xs[] = {-3490.0f, -3455.0f}, ys[] = {-2490.0f, -2380.0f};
  for (float x : xs)
    for (float y : ys) {
      int cx, cy;
      Collision::cellOfPos(int32_t(x * 4096), int32_t(y * 4096), cx, cy);
      ASSERT_NE(world.cell(cx, cy), nullptr);
    }
  const testkit::HeapCount heap;
  for (float x : xs)
    for (float y : ys) world.ground(x, y, 10.0f);
  EXPECT_EQ(heap.count(), 0u);
}

// A body may come near more of a cell's boxes than any query before it, as
// when the bins it walks among gather round it.
TEST(CollisionAllocations, NoneForMoreNearBoxesThanEverOnceTheCellWasRead) {
  constexpr int32_t U = 4096;
  Collision world;
  world.data = testkit::world_bin_samples().at(2).second;
  const V3 far{-3495 * U, -2495 * U, U};
  int cx, cy;
  Collision::cellOfPos(far[0], far[1], cx, cy);
  Collision::Cell* cell = world.cell(cx, cy);
  ASSERT_NE(cell, nullptr);
  const V3 crowd{far[0] + 10 * U, far[1] + 10 * U, U};
  for (int i = 0; i < 40; ++i)
    cell->boxes.push_back({crowd[0] + (i % 8) * U / 2, crowd[1] + (i / 8) * U / 2, U, U / 4, U / 4, U / 4, 0, 0});
  Collision::Candidates near;
  world.candidates(far, U, true, near, true);
  const testkit::HeapCount heap;
  world.candidates(crowd, 4 * U, true, near, true);
  EXPECT_GE(near.boxes.size(), 41u);
  EXPECT_EQ(heap.count(), 0u);
}

}  // namespace
