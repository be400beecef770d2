// The loose-prop body against the static world: the impulse and spring at
// one contact worked out by hand, the ground springs' reach, free motion
// where nothing is near, and whole falls and throws in a small synthetic
// yard (testkit/prop_yard) onto the ground, a box, a cylinder and a floor of
// triangles and into walls of boxes and triangles, with the open-water and
// stalled cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "effects/rigidbody.h"
#include "testkit/prop_yard.h"

namespace {

using Vec3 = RigidBody::Vec3;
namespace yard = testkit::prop_yard;
constexpr int32_t U = 4096;

// A 1 x 1 x 1 unit box standing on its origin: both spheres at its centre,
// radius half a unit.
RigidBody cubeAt(Vec3 pos, int mass = 8192) {
  Collision::Prop prop;
  prop.x = pos[0];
  prop.y = pos[1];
  prop.z = pos[2];
  PropLibrary::Physics phys;
  for (int i = 0; i < 3; ++i) phys.halfExtents[i] = 2048;
  phys.shapeOffset[2] = phys.pivot[2] = 2048;
  RigidBody b;
  b.init(prop, phys, mass, false);
  return b;
}

Collision yardWorld() {
  Collision w;
  w.data = yard::world();
  return w;
}

// Slow enough for the owner to let the body settle.
bool atRest(const RigidBody& b) {
  return std::abs(b.vel[0]) <= 1023 && std::abs(b.vel[1]) <= 1023 && std::abs(b.vel[2]) <= 8191;
}

// What the body's owner does each tick: step, then (when it keeps a rest
// timer) let the body settle once the timer has run out and a slow body
// touched something, damp, and gravity for the next step while the body is
// simulated.
void tick(RigidBody& b, Collision& world, int* restTimer = nullptr) {
  b.process(world);
  if (restTimer && b.physics) {
    if (*restTimer > 0) --*restTimer;
    if (*restTimer == 0 && b.touched && atRest(b)) b.setToPhysics(false);
  }
  b.damp();
  if (!b.physics) return;
  int cg[3];
  b.worldCG(cg);
  const int gravity[3] = {0, 0, int((int64_t(b.mass) * -118784) >> 12)};
  b.applyWorldForce(cg, gravity);
}

int32_t lowestCorner(const RigidBody& b) {
  int c[8][3];
  b.bboxVerts(c);
  int32_t z = c[0][2];
  for (auto& v : c) z = std::min(z, v[2]);
  return z;
}

RigidBody::Rec contact(Vec3 point, Vec3 normal, int32_t depth = 0) {
  RigidBody::Rec r;
  r.point = point;
  r.normal = normal;
  r.depth = depth;
  return r;
}

// The cube's centre of gravity is 2048 above its origin; these contacts lie
// straight below it, so the angular term is 0 and K = invMass = 2048.
TEST(RigidBodyContact, ImpulseAtOneContact) {
  struct Case {
    std::string name;
    Vec3 vel;
    bool friction;
    Vec3 force;
    Vec3 torque = {};
  };
  const std::vector<Case> cases = {
      // vn = −8192: x = 4096, T = floor(4096 × 3646 / 14) & ~0xFFF = 1064960,
      // N = (1064960 − 8151 × 4096) × 2^20; (N / 2048) >> 20 = −15782;
      // (−15782 × −8192) >> 12 = 31564; J = 946920.
      {"closing at two units per second", {0, 0, -8192}, true, {0, 0, 946920}},
      // vn = −81920: x capped at 57344, T = 14934016; (N / K) >> 20 = −9010;
      // (−9010 × −81920) >> 12 = 180200; J = 5406000.
      {"closing fast", {0, 0, -81920}, false, {0, 0, 5406000}},
      // Sliding: vt = (8192, 0, 0), μ = (−8192 × 204) >> 12 = −408,
      // (8192 × −408) >> 12 = −816; that friction half a unit below the
      // centre of gravity turns the body: (F.z·r.x − F.x·r.z) >> 12 = −408.
      {"sliding", {8192, 0, -8192}, true, {-816, 0, 946920}, {0, -408, 0}},
      // Resting (vn = 0) counts as vn = −4: N = −8151 × 2^32, (N / 2048) >> 20
      // = −16302, (−16302 × −4) >> 12 = 15, J = 450; friction on vt = (0, 0, 4)
      // adds (4 × −408) >> 12 = −1.
      {"resting, with friction", {0, 0, 0}, true, {0, 0, 449}},
      {"resting, without friction", {0, 0, 0}, false, {0, 0, 450}},
      {"separating", {0, 0, 4096}, false, {0, 0, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody b = cubeAt({0, 0, 0});  // not simulated: the force stays gathered
    b.vel = c.vel;
    b.calcImpactEnv(contact({0, 0, 0}, {0, 0, U}), c.friction);
    EXPECT_TRUE(b.touched);
    EXPECT_EQ(b.force, c.force);
    EXPECT_EQ(b.torque, c.torque);
  }

  // Simulated, the impulse turns into velocity at once:
  // −8192 + (((946920 × 2048) >> 12) × 17) >> 9 = 7528.
  RigidBody b = cubeAt({0, 0, 0});
  b.setToPhysics(true);
  b.vel = {0, 0, -8192};
  b.calcImpactEnv(contact({0, 0, 0}, {0, 0, U}), true);
  EXPECT_EQ(b.vel, (Vec3{0, 0, 7528}));
  EXPECT_EQ(b.force, (Vec3{0, 0, 0}));

  // A body too heavy for its inverse mass (2^24 / mass = 0) has K = 0 here:
  // nothing happens.
  RigidBody heavy = cubeAt({0, 0, 0}, 1 << 25);
  heavy.vel = {0, 0, -8192};
  heavy.calcImpactEnv(contact({0, 0, 0}, {0, 0, U}), true);
  EXPECT_FALSE(heavy.touched);
  EXPECT_EQ(heavy.force, (Vec3{0, 0, 0}));
}

// s = ((max(vn, 0) × −409600) >> 12) + min(depth, 2048) × 128; friction up
// to 28 × depth against the sliding direction; F = ((n s >> 12) − (t fr >>
// 12)) × mass >> 12.
TEST(RigidBodyContact, SpringAtOneContact) {
  struct Case {
    std::string name;
    Vec3 vel;
    int32_t depth;
    bool touched;
    Vec3 force;
  };
  const std::vector<Case> cases = {
      // s = 131072: F.z = 131072 × 8192 >> 12.
      {"resting", {0, 0, 0}, 1024, true, {0, 0, 262144}},
      {"deep, capped at half a unit", {0, 0, 0}, 5000, true, {0, 0, 524288}},
      // Approaching speed is not damped.
      {"approaching", {0, 0, -4096}, 1024, true, {0, 0, 262144}},
      // s = −409600 + 131072 ≤ 0.
      {"separating", {0, 0, 4096}, 1024, false, {0, 0, 0}},
      // s = 131072 − 102400 = 28672.
      {"separating slowly", {0, 0, 1024}, 1024, true, {0, 0, 57344}},
      // |vt| = 8192, friction min(8192, 28672) along −x: (−8192 × 8192) >> 12.
      {"sliding", {8192, 0, 0}, 1024, true, {-16384, 0, 262144}},
      // Friction held at 28 × depth = 28672.
      {"sliding fast", {0, 40960, 0}, 1024, true, {0, -57344, 262144}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody b = cubeAt({0, 0, 0});
    b.vel = c.vel;
    b.springImpact(contact({0, 0, 0}, {0, 0, U}, c.depth));
    EXPECT_EQ(b.touched, c.touched);
    EXPECT_EQ(b.force, c.force);
  }
}

// A corner less than 0.3 unit above the ground gets a spring of depth
// ground − corner + 1228: 1 at 1227 above, 1228 on the ground.
TEST(RigidBodyContact, GroundSpringsReachJustBelowThreeTenthsOfAUnit) {
  struct Case {
    int32_t bottom;
    int32_t forceZ;  // four bottom corners, each (depth × 128 × 8192) >> 24
  };
  const std::vector<Case> cases = {{1229, 0}, {1228, 0}, {1227, 4 * 256}, {0, 4 * 314368}, {-500, 4 * 442368}};
  Collision world = yardWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    RigidBody b = cubeAt({25 * U, 40 * U, c.bottom});
    b.fullSprings(&world);
    EXPECT_EQ(b.force, (Vec3{0, 0, c.forceZ}));
    EXPECT_EQ(b.touched, c.forceZ != 0);
  }
  // Ground above height 0 (here the crate's top, which the ground query
  // reports) gives no ground springs; the crate's own shape holds the body.
  RigidBody raised = cubeAt({10 * U, 10 * U, yard::kCrateTop + 409});
  raised.fullSprings(&world);
  EXPECT_EQ(raised.force, (Vec3{0, 0, 0}));
}

// A sphere 1.9 units from a bollard's axis overlaps it (1.5 + 0.5): depth
// 6144 + 2048 − trunc(√(7782² with the low 12 bits cleared)) = 411, pushed
// along +x by each of the two spheres with (411 × 128 × 8192) >> 12. A
// cylinder with a flag word gives no spring.
TEST(RigidBodyContact, CylinderSpringsOnlyWithoutFlag) {
  Collision world = yardWorld();
  const int32_t dx = int32_t(1.9 * U);
  RigidBody b = cubeAt({yard::kBollardBase[0] + dx, yard::kBollardBase[1], U / 2});
  b.fullSprings(&world);
  EXPECT_EQ(b.force, (Vec3{2 * 105216, 0, 0}));
  RigidBody flagged = cubeAt({yard::kFlaggedBollardBase[0] + dx, yard::kFlaggedBollardBase[1], U / 2});
  flagged.fullSprings(&world);
  EXPECT_EQ(flagged.force, (Vec3{0, 0, 0}));
  EXPECT_FALSE(flagged.touched);
}

// Corners that start below the ground meet it at once, where they are.
TEST(RigidBodyWorld, BodyStartingInTheGroundIsStoppedAtOnce) {
  Collision world = yardWorld();
  RigidBody b = cubeAt({25 * U, 40 * U, -U / 10});
  b.setToPhysics(true);
  b.vel = {0, 0, -U};
  b.fullCollision(&world);
  EXPECT_TRUE(b.touched);
  EXPECT_GT(b.vel[2], 0);
  EXPECT_GE(b.pos[2], -U / 10);
}

TEST(RigidBodyWorld, NothingHappensToABodyAtRest) {
  Collision world = yardWorld();
  RigidBody b = cubeAt({25 * U, 40 * U, 10 * U});
  b.vel = {4096, 0, 0};
  const RigidBody before = b;
  b.process(world);
  EXPECT_EQ(b.pos, before.pos);
  EXPECT_EQ(b.vel, before.vel);
}

// Without shapes near, one trial move stands: exactly one whole-tick step.
TEST(RigidBodyWorld, FreeMotionIsOneWholeStep) {
  Collision world = yardWorld();
  Collision empty;
  for (Collision* w : {&world, &empty}) {
    RigidBody b = cubeAt({25 * U, 40 * U, 10 * U});
    b.setToPhysics(true);
    b.vel = {40960, -4096, -20480};
    b.angVel = {1000, -3000, 2000};
    const int push[3] = {0, 0, -237568};
    b.applyWorldForce(b.cgPos.data(), push);
    RigidBody expected = b;
    expected.recalcKinematics();
    expected.integrateStep(U);

    b.process(*w);
    EXPECT_EQ(b.pos, expected.pos);
    EXPECT_EQ(b.cgPos, expected.cgPos);
    EXPECT_EQ(b.quat, expected.quat);
    EXPECT_EQ(b.vel, expected.vel);
    EXPECT_EQ(b.angVel, expected.angVel);
    EXPECT_FALSE(b.touched);
    EXPECT_FALSE(b.stalled);
  }
}

// Falls from two units up onto each kind of shape: the body stops on the
// surface (the springs hold it a little above or in it) and settles the way
// its owner lets it, once slow and touching after the first 15 ticks.
TEST(RigidBodyWorld, FallsAndRestsOnEachKindOfShape) {
  struct Case {
    std::string name;
    double x, y;
    int32_t surface;
    int32_t lowest, highest;  // where the body's lowest corner may come to rest
  };
  const std::vector<Case> cases = {
      {"ground", 25, 40, 0, 0, 1228},
      {"box", 10, 10, yard::kCrateTop, yard::kCrateTop - 1228, yard::kCrateTop + 1228},
      // Against a cylinder's top a sphere springs from the centre of the top,
      // reaching out to the cylinder's radius plus its own: the body rests
      // about the cylinder's radius above it.
      {"cylinder", 25, 10, yard::kBollardTop, yard::kBollardTop + yard::kBollardRadius - U / 2,
       yard::kBollardTop + yard::kBollardRadius + U / 2},
      {"triangles", 25, 25, yard::kFloorHeight, yard::kFloorHeight - 1228, yard::kFloorHeight + 1228},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision world = yardWorld();
    RigidBody b = cubeAt({int32_t(c.x * U), int32_t(c.y * U), c.surface + 2 * U});
    b.setToPhysics(true);
    int restTimer = 15;
    int32_t lowest = lowestCorner(b);
    for (int t = 0; t < 90 && b.physics; ++t) {
      tick(b, world, &restTimer);
      lowest = std::min(lowest, lowestCorner(b));
    }
    EXPECT_FALSE(b.physics) << "never settled";
    EXPECT_GE(lowest, c.lowest - U / 4) << "sank into the surface";
    EXPECT_GE(lowestCorner(b), c.lowest);
    EXPECT_LE(lowestCorner(b), c.highest);
    EXPECT_FALSE(b.sunk);
  }
}

// Thrown into a wall, the body stays on its side.
TEST(RigidBodyWorld, ThrownIntoWallsStaysInFront) {
  struct Case {
    std::string name;
    double x, y;
    int32_t face;
    int32_t speed = 8 * U;
  };
  const std::vector<Case> cases = {
      {"box wall", 7, 25, yard::kWallWestFace},
      {"triangle wall", 32, 25, yard::kTriWallX},
      // Two units a tick: the shapes are gathered far enough ahead to stop
      // it on its first tick.
      {"box wall, fast", 7.5, 25, yard::kWallWestFace, 60 * U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision world = yardWorld();
    RigidBody b = cubeAt({int32_t(c.x * U), int32_t(c.y * U), U / 4});
    b.setToPhysics(true);
    for (int t = 0; t < 15; ++t) tick(b, world);
    b.vel[0] = c.speed;
    int32_t farthest = b.cgPos[0];
    bool touched = false;
    for (int t = 0; t < 60; ++t) {
      tick(b, world);
      farthest = std::max(farthest, b.cgPos[0]);
      touched = touched || b.touched;
    }
    // The centre stays a sphere's radius in front of the face, give or take
    // the springs' give.
    EXPECT_LT(farthest, c.face - 2048 + U / 8);
    EXPECT_GT(farthest, c.face - 2048 - U / 2) << "never reached the wall";
    EXPECT_LE(b.vel[0], 1023);
    EXPECT_TRUE(touched);
  }
}

// A body that reaches open water is marked sunk once and from then on
// passes through everything.
TEST(RigidBodyWorld, SinksInOpenWater) {
  Collision world = yardWorld();
  RigidBody b = cubeAt({45 * U, 25 * U, 3 * U});
  b.setToPhysics(true);
  int events = 0;
  for (int t = 0; t < 120; ++t) {
    tick(b, world);
    if (b.sinkEvent) {
      ++events;
      b.sinkEvent = false;  // as the owner does
    }
  }
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(b.sunk);
  EXPECT_TRUE(b.noCollision);
  EXPECT_LT(b.pos[2], -20 * U);

  // Solid ground next to it holds.
  RigidBody dry = cubeAt({38 * U, 25 * U, 3 * U});
  dry.setToPhysics(true);
  for (int t = 0; t < 60; ++t) tick(dry, world);
  EXPECT_FALSE(dry.sunk);
  EXPECT_GE(lowestCorner(dry), -U / 4);
}

// When eight sub-steps all end at a contact the rest of the tick is dropped
// and the body reports it. A body so heavy that its contacts give no
// impulse (2^24 / mass = 0) keeps falling onto the crate at every sub-step.
TEST(RigidBodyWorld, StallsWhenEverySubStepEndsAtAContact) {
  Collision world = yardWorld();
  RigidBody b = cubeAt({10 * U, 10 * U, yard::kCrateTop + U / 2}, 1 << 25);
  b.setToPhysics(true);
  b.vel = {0, 0, -30 * U};
  b.process(world);
  EXPECT_TRUE(b.stalled);
  EXPECT_GE(lowestCorner(b), yard::kCrateTop - U / 4);

  RigidBody light = cubeAt({10 * U, 10 * U, yard::kCrateTop + U / 2});
  light.setToPhysics(true);
  light.vel = {0, 0, -30 * U};
  light.process(world);
  EXPECT_FALSE(light.stalled);
  EXPECT_TRUE(light.touched);
  EXPECT_GT(light.vel[2], 0) << "bounced";
}

}  // namespace
