// The box tests and the ground query run thousands of times a tick: once a
// cell has been decoded they must not touch the heap. This binary counts
// every allocation (testkit/heap_count).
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

TEST(CollisionAllocations, NoneAfterWarmUp) {
  Collision world;
  world.data = testkit::world_bin_samples().at(2).second;
  exercise(world);  // decodes the cells touched
  const size_t before = testkit::heap_allocations();
  for (int i = 0; i < 3; ++i) exercise(world);
  EXPECT_EQ(testkit::heap_allocations() - before, 0u);
  EXPECT_GE(world.cells.size(), 2u);
}

}  // namespace
