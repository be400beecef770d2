// The vehicle against the static world: single impacts and springs against
// values worked out by hand, and small scenes (a wall, a post, a ramp) run
// tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "drive_fixture.h"
#include "effects/particles.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"
#include "base/fixedpoint.h"
#include "world/collision.h"

namespace {

using drivetest::controls;
using drivetest::DrivingTest;
using drivetest::U;
using drivetest::V3;
using drivetest::v3;

// Cell (70, 50) covers [0, 50) x [0, 50) units; solid ground at height 0.
testkit::WorldCell flatCell() {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(1);
  return c;
}

Collision worldOf(const testkit::WorldCell& c) {
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

class WorldTest : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    TheParticles().emitters.clear();
  }
  void TearDown() override {
    TheParticles().emitters.clear();
    DrivingTest::TearDown();
  }

  // A saloon in the air at the physics level, at rest.
  static Vehicle floating(V3 at = {25 * U, 10 * U, 4 * U}) {
    Vehicle v = saloon(at);
    v.setToPhysics(true);
    return v;
  }

  // The largest y of the body's corners.
  static int32_t frontY(const Vehicle& v) {
    std::array<Vehicle::Point, 8> c;
    v.bboxVerts(c);
    int32_t y = c[0][1];
    for (const auto& p : c) y = std::max(y, p[1]);
    return y;
  }
};

Vehicle::Rec rec(V3 point, V3 normal, int32_t depth = 0, uint32_t status = 0) {
  Vehicle::Rec r;
  std::copy(point.begin(), point.end(), r.point);
  std::copy(normal.begin(), normal.end(), r.normal);
  r.depth = depth;
  r.groundStatus = status;
  return r;
}

// The saloon: mass 1.3 (5325), invMass 3150. Head-on into a wall at 10
// units/s, the contact straight ahead of the centre of gravity (no turning
// term): 1 + restitution e = 8151 - ((36864 × 3646 / 14) >> 12) = 5808,
// J = ceil((5808 << 32) / 3150 / 2^20) × 40960 >> 12 = 75530, the push
// −J × 30 = −2265900, and the velocity 40960 + (3150 × −2265900 >> 12) ×
// 17 >> 9 = −16899. The crash: q = (−2265900 × 5 >> 9)² × 3150² × 2^-36 =
// 70701, damage ((q − 40960) × 819) >> 24 = 1.
TEST_F(WorldTest, ImpactAgainstAWallByHand) {
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard);
    Vehicle v = floating();
    ASSERT_EQ(v.mass, 5325);
    ASSERT_EQ(v.invMass, 3150);
    v.vel[1] = 10 * U;
    int32_t cg[3];
    v.worldCG(cg);
    const int32_t rearFriction = v.tyres[1].friction;
    v.calcImpactEnv(rec({cg[0], cg[1] + 2 * U, cg[2]}, {0, -U, 0}), hard);
    EXPECT_EQ(v.vel[0], 0);
    EXPECT_EQ(v.vel[1], -16899);
    EXPECT_EQ(v.vel[2], 0);
    EXPECT_EQ(v3(v.angVel), V3({}));
    EXPECT_EQ(v.contact, 1);
    // A wall takes the front tyre's grip and some of the rear's.
    EXPECT_EQ(v.tyres[0].friction, 0);
    EXPECT_EQ(v.tyres[1].friction, (rearFriction * 2867) >> 12);
    // Straight into the wall nothing slides along it: a hard contact then
    // makes no crash.
    EXPECT_EQ(v.health, hard ? 255 : 254);
  }
}

TEST_F(WorldTest, WheelSideContactPushesWithoutDamageOrFriction) {
  Vehicle v = floating();
  v.vel[0] = 3 * U;
  v.vel[2] = -20 * U;
  int32_t cg[3];
  v.worldCG(cg);
  v.calcImpactEnv(rec({cg[0], cg[1], cg[2] - U}, {0, 0, U}), true);
  EXPECT_GT(v.vel[2], 0);
  EXPECT_EQ(v.vel[0], 3 * U);  // no friction along the ground
  EXPECT_EQ(v.health, 255);
  // The same from the side does harm.
  Vehicle w = floating();
  w.vel[0] = 20 * U;
  w.calcImpactEnv(rec({cg[0] + U, cg[1], cg[2]}, {-U, 0, 0}), false);
  EXPECT_LT(w.vel[0], 0);
  EXPECT_LT(w.health, 255);
}

// A spring under the centre of gravity, depth 0.25: F = 1024 × 128 =
// 131072, the push F × 5325 >> 12 = 170400 and the velocity change
// (3150 × 170400 >> 12) × 17 >> 9 = 4351. Separating at 409 the damping
// takes 409 × 409600 >> 12 = 40900: F = 90172 and the change 2993.
TEST_F(WorldTest, SpringsByHand) {
  struct Case {
    const char* name;
    int32_t velZ;
    int32_t depth;
    int32_t change;
  };
  const Case cases[] = {
      {"at rest", 0, 1024, 4351},
      {"closing: no damping", -409, 1024, 4351},
      {"separating: damped", 409, 1024, 2993},
      {"separating fast: nothing", 4096, 1024, 0},
      {"deeper than half a unit pushes as half a unit", 0, 5000, (((3150 * ((2048 * 128 * 5325) >> 12)) >> 12) * 17) >> 9},
      {"no depth", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = floating();
    v.vel[2] = c.velZ;
    int32_t cg[3];
    v.worldCG(cg);
    v.springImpact(rec({cg[0], cg[1], cg[2]}, {0, 0, U}, c.depth));
    EXPECT_EQ(v.vel[2] - c.velZ, c.change);
    EXPECT_EQ(v.vel[0], 0);
  }
}

// The corner's approach to a face starts half the face normal in front of
// it, each component halved toward zero: the same distance for a face
// turned either way.
TEST(VehicleFixed, HalvingRoundsTowardZero) {
  const std::pair<int32_t, int32_t> cases[] = {{-4095, -2047}, {4095, 2047}, {-4096, -2048}, {-1, 0}, {1, 0}, {0, 0}};
  for (const auto& [v, half] : cases) EXPECT_EQ(fixedpoint::halfTowardZero(v), half) << v;
}

TEST_F(WorldTest, RestsOnFlatGroundWithoutSinking) {
  Collision world = worldOf(flatCell());
  Vehicle v = saloon({25 * U, 10 * U, 0});
  int32_t lowest = 0;
  for (int t = 0; t < 200; ++t) {
    drivetest::tick(v, controls(0), &world);
    lowest = std::min(lowest, v.pos[2]);
  }
  EXPECT_GT(lowest, -U / 8);
  EXPECT_LE(v.pos[2], U / 8);
}

// A body that no impulse can move (no mass) keeps finding its corners in
// the ground at the start of every sub-step: the pass gives up after the
// eighth, with most of the tick unused, and stops the slide and the roll.
TEST_F(WorldTest, OutOfSubStepsStopsTheSlide) {
  Collision world = worldOf(flatCell());
  Vehicle v = floating({25 * U, 10 * U, -U / 10});
  v.mass = v.invMass = 0;
  v.vel[0] = U;
  v.vel[2] = -U;
  v.angVel[0] = 50;
  v.angVel[2] = 60;
  v.integrate(&world);
  EXPECT_EQ(v.gearFlags & Vehicle::kGearOutOfSteps, Vehicle::kGearOutOfSteps);
  EXPECT_EQ(v.vel[0], 0);
  EXPECT_EQ(v.vel[2], -U);
  EXPECT_EQ(v.angVel[0], 0);
  EXPECT_EQ(v.angVel[2], 60);
}

struct Scene {
  const char* name;
  testkit::WorldCell cell;
  // The car's centre has got through the obstacle.
  std::function<bool(const int32_t* pos)> through;
};

// Beyond the middle of a box, in the box's own turned frame.
std::function<bool(const int32_t*)> pastBox(const testkit::WorldBox& b) {
  return [b](const int32_t* p) {
    const double a = b.yaw * 2 * M_PI / 65536.0;
    return -std::sin(a) * (p[0] - b.x) + std::cos(a) * (p[1] - b.y) >= 0;
  };
}

// Each obstacle stands across the car's path 3.6 units ahead of its nose, a
// wall only a unit thick, so that at top speed a tick (1.6 units) could
// step over it without the sweeps; the car comes at it slightly askew at 10
// units/s, at the sample model's top speed (105 mph, 47 units/s) and
// faster. (Straight on, a hard contact has nothing sliding along it and
// makes no crash.)
std::vector<Scene> obstacleScenes() {
  std::vector<Scene> scenes;
  testkit::WorldCell wall = flatCell();
  wall.boxes.push_back({20 * U, 30 * U + U / 2, 3 * U, 20 * U, U / 2, 3 * U, 0, 0});
  scenes.push_back({"wall", wall, pastBox(wall.boxes[0])});
  testkit::WorldCell post = flatCell();
  post.cyls.push_back({25 * U, 31 * U, 0, U, 5 * U, 0});
  scenes.push_back({"post", post, [](const int32_t* p) {
                      const double dx = (p[0] - 25 * U) / double(U), dy = (p[1] - 31 * U) / double(U);
                      return dx * dx + dy * dy < 1.0 || (std::abs(dx) < 1.0 && dy > 0);
                    }});
  testkit::WorldCell turned = flatCell();
  turned.boxes.push_back({25 * U, 31 * U, 3 * U, 8 * U, U, 3 * U, 4000, 0});
  scenes.push_back({"turned wall", turned, pastBox(turned.boxes[0])});
  return scenes;
}

TEST_F(WorldTest, NeverTunnelsThroughAnObstacle) {
  for (const Scene& s : obstacleScenes()) {
    for (int speed : {10, 47, 70}) {
      for (bool grounded : {true, false}) {
        SCOPED_TRACE(testing::Message() << s.name << " at " << speed << (grounded ? " grounded" : " in the air"));
        Collision world = worldOf(s.cell);
        Vehicle v = saloon({25 * U, 24 * U, grounded ? 0 : U / 4});
        v.setToPhysics(true);
        v.grounded = grounded;
        v.vel[0] = U / 2;
        v.vel[1] = speed * U;
        bool hit = false;
        for (int t = 0; t < 120; ++t) {
          const int32_t before = v.vel[1];
          drivetest::tick(v, controls(0), &world);
          ASSERT_FALSE(s.through(v.pos)) << t;
          ASSERT_GT(v.pos[2], -U) << t;
          // Braking alone takes less than half a unit/s a tick.
          hit = hit || v.vel[1] < before - 2 * U;
        }
        EXPECT_TRUE(hit);
        EXPECT_LE(v.vel[1], U);
        if (speed > 10) {
          EXPECT_LT(v.health, 255);
        }
      }
    }
  }
}

TEST_F(WorldTest, DrivesUpARamp) {
  testkit::WorldCell c = flatCell();
  testkit::WorldMesh ramp;
  ramp.min_x = 10 * U;
  ramp.min_y = 15 * U;
  ramp.max_x = 40 * U;
  ramp.max_y = 40 * U;
  ramp.points = {{15 * U, 20 * U, 0}, {35 * U, 20 * U, 0}, {35 * U, 35 * U, 3 * U}, {15 * U, 35 * U, 3 * U}};
  ramp.tris = {{0, 1, 2}, {0, 2, 3}};
  c.meshes.push_back(ramp);
  Collision world = worldOf(c);
  Vehicle v = saloon({25 * U, 10 * U, 0});
  int32_t highest = 0;
  for (int t = 0; t < 200 && v.pos[1] < 33 * U; ++t) {
    drivetest::tick(v, controls(2048), &world);
    highest = std::max(highest, v.pos[2]);
    // On the slope the body stays on the surface: 0.2 of a unit up per unit
    // forward from y = 20.
    if (v.pos[1] > 22 * U && v.pos[1] < 33 * U) {
      const int32_t surface = (v.pos[1] - 20 * U) / 5;
      ASSERT_GT(v.pos[2], surface - U) << t;
    }
  }
  EXPECT_GT(v.pos[1], 30 * U);
  EXPECT_GT(highest, 2 * U);
  EXPECT_EQ(v.health, 255);
}

}  // namespace
