// The rigid body: levels, pushes, the velocity update, integration,
// placement, the body sway and settling, with values worked out by hand.
// The saloon sample at heading 0: cg (0, 4096, 572), invMass 3150,
// invInertia (745, 3218, 692), halfExt (4054, 9910, 2867).
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"

namespace {

using testkit::VehicleModelRecord;
using V3 = std::array<int32_t, 3>;

constexpr int32_t U = 4096;

V3 v3(const int32_t* p) { return {p[0], p[1], p[2]}; }

Vehicle makeCar(V3 at = {0, 0, 0}, short heading = 0) {
  std::vector<VehicleInfo> infos;
  const auto entry = testkit::vehicle_models_entry(std::vector{VehicleModelRecord::car()});
  EXPECT_TRUE(ParseVehicleInfos(entry, infos));
  Vehicle v;
  v.init(infos.at(0), 0, at.data(), heading, 0);
  return v;
}

// One cell, (0, 0) to (50, 50) units, whose ground is solid at height 0.
Collision flatGround() {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(1);
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

TEST(VehicleLevels, ForcesLiftAKinematicVehicle) {
  Vehicle v = makeCar({U, 2 * U, 0});
  ASSERT_EQ(v.physics, 0);
  v.setToPhysics(true);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v3(v.cgPos), V3({U, 2 * U + 4096, 572}));

  v.vel[0] = v.angVel[1] = v.force[2] = v.torque[0] = 9;
  v.setToPhysics(false);
  EXPECT_EQ(v.physics, 0);
  EXPECT_EQ(v3(v.vel), V3({}));
  EXPECT_EQ(v3(v.angVel), V3({}));
  EXPECT_EQ(v3(v.force), V3({}));
  EXPECT_EQ(v3(v.torque), V3({}));

  for (int code : {1, 2, 4, 8, 64}) {
    Vehicle k = makeCar();
    const int point[3] = {0, 0, 0}, f[3] = {0, 0, 1};
    k.applyWorldForce(point, f, code);
    EXPECT_EQ(k.physics, 1) << code;
  }
}

TEST(VehicleLevels, PushesOnAGroundedBody) {
  // A push at (1, 2, 0) units of (0, 1, 2) units: the lever from the centre
  // of gravity is (4096, 4096, -572).
  struct Case {
    const char* name;
    bool grounded;
    int code;
    bool groundedAfter;
    V3 force, torque;
  } cases[] = {
      // Horizontal at the centre's height: only a yaw torque.
      {"tyre", true, 2, true, {0, 4096, 0}, {0, 0, 4096}},
      {"world", true, 4, true, {0, 4096, 0}, {0, 0, 4096}},
      {"vehicle", true, 8, true, {0, 4096, 0}, {0, 0, 4096}},
      // (4096·8192 + 572·4096) >> 12 = 8764; −4096·8192 >> 12 = −8192.
      {"gravity", true, 1, false, {0, 4096, 8192}, {8764, -8192, 4096}},
      {"other subsystem", true, 16, false, {0, 4096, 8192}, {8764, -8192, 4096}},
      {"tyre, not grounded", false, 2, false, {0, 4096, 8192}, {8764, -8192, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = makeCar();
    v.setToPhysics(true);
    v.setToSimple(c.grounded);
    const int point[3] = {U, 2 * U, 0}, f[3] = {0, U, 2 * U};
    v.applyWorldForce(point, f, c.code);
    EXPECT_EQ(v.grounded, c.groundedAfter);
    EXPECT_EQ(v3(v.force), c.force);
    EXPECT_EQ(v3(v.torque), c.torque);
  }
}

TEST(VehicleLevels, PushesAddUpAndAtTheCentreGiveNoTorque) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  const int f[3] = {100, -200, 300};
  v.applyWorldForce(v.cgPos, f, 2);
  v.applyWorldForce(v.cgPos, f, 2);
  EXPECT_EQ(v3(v.force), V3({200, -400, 600}));
  EXPECT_EQ(v3(v.torque), V3({}));
}

TEST(VehicleLevels, MasslessBodyAccumulatesNothing) {
  Vehicle v = makeCar();
  v.mass = v.invMass = 0;
  const int point[3] = {U, 0, 0}, f[3] = {U, U, U};
  v.applyWorldForce(point, f, 2);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v3(v.force), V3({}));
  v.force[0] = U;
  v.recalcKinematics();
  EXPECT_EQ(v.force[0], U);
  EXPECT_EQ(v3(v.vel), V3({}));
}

TEST(VehicleBody, VelocityUpdate) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.force[1] = U;
  v.torque[2] = U;
  v.recalcKinematics();
  // accel = 3150 × 4096 >> 12; vel += 3150 × 17 >> 9 = 104.
  EXPECT_EQ(v3(v.accel), V3({0, 3150, 0}));
  EXPECT_EQ(v3(v.vel), V3({0, 104, 0}));
  // 692 / 4096 × 4096 = 692; 692 × 17 >> 9 = 22.
  EXPECT_EQ(v3(v.angVel), V3({0, 0, 22}));
  EXPECT_EQ(v3(v.force), V3({}));
  EXPECT_EQ(v3(v.torque), V3({}));
}

TEST(VehicleBody, IntegrateStepMovesAndTurns) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.vel[0] = 10 * U;
  v.integrateStep(2048);  // half a tick: 40960 × 68 >> 12
  EXPECT_EQ(v3(v.cgPos), V3({680, 4096, 572}));
  v.integrateStep(4096);  // a whole tick: 40960 × 136 >> 12
  EXPECT_EQ(v3(v.cgPos), V3({2040, 4096, 572}));
  EXPECT_EQ(v3(v.pos), V3({2040, 0, 0}));

  // 1 rad/s about +z for a tick turns the body 1/30.1 rad to the left.
  Vehicle t = makeCar();
  t.setToPhysics(true);
  t.angVel[2] = U;
  t.integrateStep(4096);
  EXPECT_EQ(V3({t.orient[0], t.orient[1], t.orient[2]}), V3({4094, 136, 0}));
  EXPECT_EQ(V3({t.orient[3], t.orient[4], t.orient[5]}), V3({-136, 4094, 0}));
  EXPECT_EQ(t.heading(), -346);
  // The centre of gravity stays; the origin swings round it.
  EXPECT_EQ(v3(t.cgPos), V3({0, 4096, 572}));
  EXPECT_EQ(v3(t.pos), V3({136, 2, 0}));
}

TEST(VehicleBody, GroundedStepKeepsOnlyYaw) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.setToSimple(true);
  v.angVel[0] = 3 * U;
  v.angVel[1] = -2 * U;
  for (int i = 0; i < 5; ++i) v.integrateStep(4096);
  EXPECT_EQ(v.quat[0], 0.0f);
  EXPECT_EQ(v.quat[1], 0.0f);
  EXPECT_EQ(v.orient[8], 4096);
}

TEST(VehicleBody, IntegrateRunsOnlyAtThePhysicsLevel) {
  Vehicle v = makeCar();
  v.vel[1] = 10 * U;
  v.integrate(nullptr);
  EXPECT_EQ(v.ticks, 1);
  EXPECT_EQ(v3(v.pos), V3({}));

  v.setToPhysics(true);
  v.vel[1] = 10 * U;
  v.force[1] = U;
  v.integrate(nullptr);
  EXPECT_EQ(v.ticks, 2);
  // vel 40960 + 104; 41064 × 136 >> 12 = 1363.
  EXPECT_EQ(v.vel[1], 41064);
  EXPECT_EQ(v3(v.cgPos), V3({0, 4096 + 1363, 572}));

  // An empty world is no world.
  Collision empty;
  v.integrate(&empty);
  EXPECT_EQ(v.cgPos[1], 4096 + 2 * 1363);
}

TEST(VehicleBody, CollisionPathInAWorld) {
  Collision world = flatGround();
  for (bool grounded : {true, false}) {
    SCOPED_TRACE(grounded);
    Vehicle v = makeCar({25 * U, 25 * U, 0});
    v.setToPhysics(true);
    v.setToSimple(grounded);
    v.vel[0] = 10 * U;
    v.contact = !grounded;
    v.integrate(&world);
    EXPECT_EQ(v.meshNear, 0);
    // Grounded the simple passes always count as contact; in the air the
    // corners resting on the ground push back.
    EXPECT_EQ(v.contact, 1);
    EXPECT_EQ(v.cgPos[0], 25 * U + 1360);
  }
}

TEST(VehiclePlacement, TeleportEndsAtRestAtThePhysicsLevel) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.setToSimple(true);
  v.vel[0] = v.angVel[2] = v.force[1] = v.torque[0] = 77;
  const int at[3] = {10 * U, 20 * U, U};
  v.teleport(at, 16384);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v.grounded, 0);
  EXPECT_EQ(v3(v.vel), V3({}));
  EXPECT_EQ(v3(v.angVel), V3({}));
  EXPECT_EQ(v3(v.force), V3({}));
  EXPECT_EQ(v3(v.torque), V3({}));
  EXPECT_EQ(v3(v.pos), V3({10 * U, 20 * U, U}));
  // Facing +x: the centre of gravity one unit east of the point.
  EXPECT_EQ(v3(v.cgPos), V3({11 * U, 20 * U, U + 572}));
}

TEST(VehiclePlacement, RailKeepsTheLevelAndSetsHorizontalSpeed) {
  Vehicle v = makeCar();
  v.vel[2] = 500;
  v.angVel[2] = 500;
  const int dir[3] = {2896, 2896, 0};
  v.placeOnRail(5 * U, 6 * U, 0, dir, 20 * U);
  EXPECT_EQ(v.physics, 0);
  EXPECT_EQ(v3(v.pos), V3({5 * U, 6 * U, 0}));
  // 2896 × 81920 >> 12 each way.
  EXPECT_EQ(v3(v.vel), V3({57920, 57920, 0}));
  EXPECT_EQ(v3(v.angVel), V3({}));
  // atan2(1, 1) × 10430 places it at heading 8191, whose forward axis rounds
  // to (2896, 2897); read back, that is 8189.
  EXPECT_EQ(V3({v.orient[3], v.orient[4], v.orient[5]}), V3({2896, 2897, 0}));
  EXPECT_EQ(v.heading(), 8189);
}

TEST(VehiclePlacement, SetPoseNormalisesAndKeepsTheVelocity) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.setToSimple(true);
  v.angVel[0] = 99;
  const int at[3] = {3 * U, 4 * U, 5 * U}, vel[3] = {1, 2, 3};
  const float upsideDown[4] = {0, 2, 0, 0};
  v.setPose(at, upsideDown, vel);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v.grounded, 0);
  EXPECT_FLOAT_EQ(v.quat[1], 1.0f);
  EXPECT_EQ(v3(v.pos), V3({3 * U, 4 * U, 5 * U}));
  EXPECT_EQ(V3({v.orient[6], v.orient[7], v.orient[8]}), V3({0, 0, -4096}));
  EXPECT_EQ(v3(v.cgPos), V3({3 * U, 4 * U + 4096, 5 * U - 572}));
  EXPECT_EQ(v3(v.vel), V3({1, 2, 3}));
  EXPECT_EQ(v3(v.angVel), V3({}));

  // A zero quaternion is left as it is.
  const float zero[4] = {0, 0, 0, 0};
  v.setPose(at, zero, vel);
  EXPECT_EQ(v.quat[3], 0.0f);
}

TEST(VehiclePlacement, DeadStopKeepsTheRotationRate) {
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.vel[0] = v.accel[1] = v.force[2] = v.torque[0] = 5;
  v.angVel[2] = 700;
  v.deadStop();
  EXPECT_EQ(v3(v.vel), V3({}));
  EXPECT_EQ(v3(v.accel), V3({}));
  EXPECT_EQ(v3(v.force), V3({}));
  EXPECT_EQ(v3(v.torque), V3({}));
  EXPECT_EQ(v.angVel[2], 700);
}

TEST(VehicleBody, VelocityBelow) {
  // limit 5734: (5734² >> 12) = 8027. The corner offset halfExt − cg is
  // (4054, 5814, 2295), so 1 rad/s about z moves it by (−5814, 4054, 0).
  struct Case {
    const char* name;
    V3 vel, angVel;
    bool below;
  } cases[] = {
      {"at rest", {}, {}, true},
      {"5000 straight", {5000, 0, 0}, {}, true},   // 25e6 >> 12 = 6103
      {"6000 straight", {6000, 0, 0}, {}, false},  // 36e6 >> 12 = 8789
      {"spinning in place", {}, {0, 0, U}, false},
      // The corner stands still, but the body itself moves too fast.
      {"spin cancels the corner", {5814, -4054, 0}, {0, 0, U}, false},
  };
  for (const Case& c : cases) {
    Vehicle v = makeCar();
    std::copy(c.vel.begin(), c.vel.end(), v.vel);
    std::copy(c.angVel.begin(), c.angVel.end(), v.angVel);
    EXPECT_EQ(v.velocityBelow(5734), c.below) << c.name;
  }
}

TEST(VehicleSway, Steps) {
  // Saloon sway parameters (2048, 2458, 3277, 3277, 4096, 4096).
  struct Case {
    const char* name;
    std::array<int32_t, 8> before;
    bool grounded;
    V3 accel;
    std::array<int32_t, 8> after;  // roll, pitch, rates, bounce, steer lean, rates
  } cases[] = {
      // roll: (0 − (500 × 2457 >> 12)) × 1638 >> 12 = −120; the bounce swings
      // back toward rest, so it loses 2000 × 204 >> 12 more.
      {"swinging back", {1000, -800, 0, 0, 2000, 0, 0, 400}, false, {}, {880, -685, -120, 115, 1382, 200, -618, 200}},
      {"second tick", {880, -685, -120, 115, 1382, 200, -618, 200}, false, {}, {726, -540, -154, 145, 399, 283, -983, 83}},
      // Moving away from rest: no extra loss (2424 × 3686 >> 12).
      {"swinging out", {0, 0, 0, 0, 2000, 0, 3000, 0}, false, {}, {0, 0, 0, 0, 4181, 0, 2181, 0}},
      // Braking and turning while grounded tips the body.
      {"grounded accel", {}, true, {3000, -6000, 0}, {31, -64, 31, -64, 0, 0, 0, 0}},
      {"accel in the air", {}, false, {3000, -6000, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = makeCar();
    std::copy(c.before.begin(), c.before.end(), v.sway);
    std::copy(c.accel.begin(), c.accel.end(), v.accel);
    v.physics = 1;
    v.grounded = c.grounded;
    v.processAlways(false);
    EXPECT_EQ(std::vector<int32_t>(v.sway, v.sway + 8), std::vector<int32_t>(c.after.begin(), c.after.end()));
  }
}

// A saloon at rest on the flat ground, in a pose given by a quaternion with
// its origin at height z.
Vehicle lying(const float* q, int32_t z) {
  Vehicle v = makeCar();
  const int at[3] = {25 * U, 25 * U, z}, still[3] = {0, 0, 0};
  v.setPose(at, q, still);
  return v;
}

const float kOnRoof[4] = {0, 1, 0, 0};
const float kOnRightSide[4] = {0, 0.70710678f, 0, 0.70710678f};  // right axis pointing down

TEST(VehicleSettling, OnTheRoofOnTheSixthTick) {
  Collision world = flatGround();
  Vehicle v = lying(kOnRoof, 2 * 2867);  // the roof on the ground
  for (int tick = 1; tick <= 5; ++tick) {
    v.handleSettling(&world);
    ASSERT_EQ(v.physics, 1) << tick;
    EXPECT_EQ(v.settleTicks, tick);
  }
  v.handleSettling(&world);
  EXPECT_EQ(v.physics, 0);
  v.handleSettling(&world);
  EXPECT_EQ(v.settleTicks, 0);
}

TEST(VehicleSettling, OnlyStillBodiesOnTheGroundSettle) {
  Collision world = flatGround();
  Collision empty;
  struct Case {
    const char* name;
    const float* q;
    int32_t z;
    V3 vel;
    bool grounded;
    Collision* world;
    bool rests;
  } cases[] = {
      {"on the roof", kOnRoof, 2 * 2867, {}, false, &world, true},
      {"roof 0.19 units up", kOnRoof, 2 * 2867 + 818, {}, false, &world, true},
      {"roof 0.21 units up", kOnRoof, 2 * 2867 + 860, {}, false, &world, false},
      {"on its right side", kOnRightSide, 4054, {}, false, &world, true},
      {"side a unit up", kOnRightSide, 4054 + U, {}, false, &world, false},
      {"sliding on the roof", kOnRoof, 2 * 2867, {0, 6 * U + 1, 0}, false, &world, false},
      {"grounded", kOnRoof, 2 * 2867, {}, true, &world, false},
      {"no world", kOnRoof, 2 * 2867, {}, false, &empty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = lying(c.q, c.z);
    std::copy(c.vel.begin(), c.vel.end(), v.vel);
    v.grounded = c.grounded;
    v.settleTicks = 2;
    v.handleSettling(c.world);
    EXPECT_EQ(v.settleTicks, c.rests ? 3 : 0);
  }
}

// The trace switch is read once per process, so each case runs in a fresh
// copy of this test program.
std::string traceOfTwoTicks(bool setFirst) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::abort();
  std::fflush(stdout);
  dup2(pipeEnds[1], STDOUT_FILENO);
  if (setFirst) setenv("ZOQ_CARDBG", "", 1);
  Vehicle v = makeCar();
  v.setToPhysics(true);
  v.force[1] = U;
  v.vel[0] = 2 * U;
  v.integrate(nullptr);
  if (setFirst) unsetenv("ZOQ_CARDBG");
  else setenv("ZOQ_CARDBG", "1", 1);
  v.integrate(nullptr);
  std::fflush(stdout);
  close(pipeEnds[1]);
  close(STDOUT_FILENO);
  std::string out(4096, '\0');
  out.resize(size_t(std::max<ssize_t>(0, read(pipeEnds[0], out.data(), out.size()))));
  return out;
}

TEST(VehicleTraceDeathTest, LinesWhileTheSwitchIsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string out = traceOfTwoTicks(true);
        const std::string want =
            "integrate: force 0 4096 0 torque 0 0 0 vel 2.00 0.00 0.00\n"
            "  after kin: vel 2.00 0.03 0.00 ang 0 0 0  tyres 1 1 drive 0 gear 1 rpm 0\n"
            "integrate: force 0 0 0 torque 0 0 0 vel 2.00 0.03 0.00\n"
            "  after kin: vel 2.00 0.03 0.00 ang 0 0 0  tyres 1 1 drive 0 gear 1 rpm 0\n";
        std::fputs(out.c_str(), stderr);
        std::exit(out == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        const std::string out = traceOfTwoTicks(false);
        std::fputs(out.c_str(), stderr);
        std::exit(out.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
