// The loose-prop body's tick runs for every loose prop of the city: once the
// cells it touches are decoded and its shape and contact lists have grown,
// it must not touch the heap. This binary counts every allocation
// (testkit/heap_count).
#include <gtest/gtest.h>

#include <vector>

#include "effects/rigidbody.h"
#include "testkit/heap_count.h"
#include "testkit/prop_yard.h"

namespace {

using Vec3 = RigidBody::Vec3;
constexpr int32_t U = 4096;

RigidBody bodyAt(Vec3 pos, Vec3 vel, int mass, int16_t yaw) {
  Collision::Prop prop;
  prop.x = pos[0];
  prop.y = pos[1];
  prop.z = pos[2];
  prop.yaw = yaw;
  PropLibrary::Physics phys;
  phys.halfExtents[0] = 4096;
  phys.halfExtents[1] = 2048;
  phys.halfExtents[2] = 2048;
  phys.shapeOffset[2] = phys.pivot[2] = 2048;
  RigidBody b;
  b.init(prop, phys, mass, false);
  b.setToPhysics(true);
  b.vel = vel;
  return b;
}

// Bodies falling onto and thrown against every kind of shape, one stalling.
std::vector<RigidBody> scene() {
  return {bodyAt({25 * U, 40 * U, 2 * U}, {}, 8192, 0),
          bodyAt({10 * U, 10 * U, 4 * U}, {4096, 0, 0}, 8192, 3000),
          bodyAt({25 * U, 10 * U, 4 * U}, {0, 2048, 0}, 8192, -9000),
          bodyAt({25 * U, 25 * U, 3 * U}, {0, 0, 0}, 8192, 12000),
          bodyAt({7 * U, 25 * U, U / 4}, {8 * U, 0, 0}, 8192, 0),
          bodyAt({32 * U, 25 * U, U / 4}, {8 * U, 1000, 0}, 8192, 700),
          bodyAt({45 * U, 25 * U, 3 * U}, {}, 8192, 0),
          bodyAt({10 * U, 10 * U, 2 * U + U / 2}, {0, 0, -30 * U}, 1 << 25, 0)};
}

void run(std::vector<RigidBody>& bodies, Collision& world, int ticks) {
  for (int t = 0; t < ticks; ++t) {
    for (RigidBody& b : bodies) {
      b.process(world);
      b.damp();
      int cg[3];
      b.worldCG(cg);
      const int gravity[3] = {0, 0, int((int64_t(b.mass) * -118784) >> 12)};
      b.applyWorldForce(cg, gravity);
    }
  }
}

TEST(RigidBodyAllocations, NoneAfterWarmUp) {
  Collision world;
  world.data = testkit::prop_yard::world();
  std::vector<RigidBody> warm = scene();
  run(warm, world, 60);  // decodes the cell and grows the lists

  std::vector<RigidBody> bodies = scene();
  const testkit::HeapCount count;
  run(bodies, world, 60);
  EXPECT_EQ(count.count(), 0u);
  EXPECT_TRUE(bodies.back().stalled);
}

}  // namespace
