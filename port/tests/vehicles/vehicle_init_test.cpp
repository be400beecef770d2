// Vehicle::init against values worked out by hand from the model formulas
// (gear-count factors 4096, 2048, 1365, 1024, 819, 683), and the geometric
// accessors of a placed vehicle.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/lookups.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"

namespace {

using testkit::VehicleModelRecord;
using V3 = std::array<int32_t, 3>;

constexpr int32_t U = 4096;

V3 v3(const int32_t* p) { return {p[0], p[1], p[2]}; }
constexpr int16_t m16(double units) { return int16_t(units * U + (units < 0 ? -0.5 : 0.5)); }

VehicleInfo infoOf(const VehicleModelRecord& r) {
  std::vector<VehicleInfo> out;
  const auto entry = testkit::vehicle_models_entry(std::vector{r});
  EXPECT_TRUE(ParseVehicleInfos(entry, out));
  return out.at(0);
}

class VehicleInit : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_gameplayTables;
    g_gameplayTables.gearCountFactors = {4096, 2048, 1365, 1024, 819, 683};
  }
  void TearDown() override { g_gameplayTables = saved_; }

  static Vehicle make(const VehicleModelRecord& r, V3 at = {0, 0, 0}, short heading = 0) {
    Vehicle v;
    v.init(infoOf(r), 3, at.data(), heading, 7);
    return v;
  }

 private:
  GameplayTables saved_;
};

struct Derived {
  const char* name;
  VehicleModelRecord model;
  V3 halfExt, cg;
  int32_t finalDrive, frontWeight, invMass;
  V3 invInertia;
  int32_t sphereRadius, sphereCount, firstY, stepY;
};

VehicleModelRecord with(VehicleModelRecord r, auto change) {
  change(r);
  return r;
}

TEST_F(VehicleInit, DerivesThePhysicalConstants) {
  const VehicleModelRecord car = VehicleModelRecord::car();
  const Derived rows[] = {
      // Saloon: default cg (0, 1 unit, 0.2 × 2867); k = 1.3/6 = 887; Ix = 887 × (L² + H²) = 22506.
      {"car", car, {4054, 9910, 2867}, {0, 4096, 572}, 87786, 3565, 3150, {745, 3218, 692}, 4054, 3, 5856, -5856},
      // Narrow: spheres of radius 2048; light: inverses above 2 become 8151.
      {"bike", VehicleModelRecord::bike(), {1577, 4730, 2458}, {0, -205, 2048}, 158303, 1902, 16384,
       {7288, 8151, 8151}, 2048, 3, 2682, -2682},
      {"long vehicle", VehicleModelRecord::longVehicle(), {5631, 27030, 6144}, {0, -2048, 4096}, 76778, 1576, 372,
       {12, 134, 12}, 5631, 6, 21399, -8559},
      {"emergency", VehicleModelRecord::emergency(), {4054, 9910, 2867}, {0, 4096, 572}, 79886, 3565, 2730,
       {645, 2787, 599}, 4054, 3, 5856, -5856},
      // Eight spheres' worth of length, kept at 6; no gears: no final drive.
      {"longer than six spheres",
       with(VehicleModelRecord::longVehicle(), [](auto& r) { r.halfSize[1] = m16(7.9); r.gearCount = 0; }),
       {5631, 35589, 6144}, {0, -2048, 4096}, 0, 1576, 372, {7, 134, 7}, 5631, 6, 29958, -11983},
      // Shorter than two spheres, kept at 2; seven gears: no final drive.
      {"stub", with(car, [](auto& r) { r.halfSize = {m16(0.3), m16(0.4), m16(0.5)}; r.gearCount = 7; }),
       {1351, 1801, 2048}, {0, 4096, 409}, 0, 3565, 3150, {8151, 8151, 8151}, 2048, 2, -247, 494},
      // The saloon as a bike: twice the inertia, about half the inverse.
      {"car body as bike", with(car, [](auto& r) { r.kind = 1; }), {4054, 9910, 2867}, {0, 4096, 572}, 87786, 3565,
       3150, {372, 1609, 346}, 4054, 3, 5856, -5856},
      // One nonzero cg value makes all three the stored ones.
      {"cg z only", with(car, [](auto& r) { r.cg = {0, 0, 1}; }), {4054, 9910, 2867}, {0, 0, 1}, 87786, 2048, 3150,
       {745, 3218, 692}, 4054, 3, 5856, -5856},
  };
  for (const Derived& d : rows) {
    SCOPED_TRACE(d.name);
    const Vehicle v = make(d.model);
    EXPECT_EQ(v3(v.halfExt), d.halfExt);
    EXPECT_EQ(v3(v.cg), d.cg);
    EXPECT_EQ(v3(v.boxCentre), V3({0, 0, d.halfExt[2]}));
    EXPECT_EQ(v.finalDrive, d.finalDrive);
    EXPECT_EQ(v.frontWeight, d.frontWeight);
    EXPECT_EQ(v.invMass, d.invMass);
    EXPECT_EQ(v3(v.invInertia), d.invInertia);
    EXPECT_EQ(v.sphereRadius, d.sphereRadius);
    EXPECT_EQ(v.sphereCount, d.sphereCount);
    EXPECT_EQ(v3(v.sphereFirst), V3({0, d.firstY, d.sphereRadius}));
    EXPECT_EQ(v3(v.sphereStep), V3({0, d.stepY, 0}));
    // The last sphere sits at the back of the box, up to the step's rounding.
    EXPECT_NEAR(d.firstY + (d.sphereCount - 1) * d.stepY, -(d.halfExt[1] - d.sphereRadius), d.sphereCount);
  }
}

TEST_F(VehicleInit, ZeroMassGivesZeroInverses) {
  VehicleInfo info = infoOf(VehicleModelRecord::car());
  info.mass = 0;  // only a model that skipped the loader's clamp
  Vehicle v;
  const int at[3] = {0, 0, 0};
  v.init(info, 0, at, 0, 0);
  EXPECT_EQ(v.invMass, 0);
  EXPECT_EQ(v3(v.invInertia), V3({0, 0, 0}));
}

TEST_F(VehicleInit, CopiesTheModelAndStartsKinematicInFirstGear) {
  const VehicleModelRecord r = VehicleModelRecord::emergency();
  Vehicle v;
  v.occupants[2] = 55;
  v.openDoors = 3;
  v.doors[1].angle = 900;
  v.sirenOn = 1;
  v.debris[4].detached = 1;
  const int at[3] = {100 * U, -50 * U, U};
  v.init(infoOf(r), 4, at, 0, 12);
  EXPECT_EQ(v.model, 4);
  EXPECT_EQ(v.colour, 12);
  EXPECT_EQ(v.isBike, 0);
  EXPECT_EQ(v.riderCanFall, 0);
  EXPECT_EQ(v.lockKind, 0);
  EXPECT_EQ(v.canBurnout, 1);
  EXPECT_EQ(v.riderFixed, 0);
  EXPECT_EQ(v.mass, int32_t(r.mass));
  EXPECT_EQ(v.maxSteer, 5004);  // 70° = 286720 × 12868 / 737280
  EXPECT_EQ(v.rollSteer, 285);
  EXPECT_EQ(v.steerFade, 17);
  EXPECT_EQ(v.topSpeed, 125 << 12);
  EXPECT_EQ(v.gearCount, 5);
  EXPECT_EQ(v.maxRpm, int32_t(r.maxRpm));
  EXPECT_EQ(v.engineTorque, int32_t(r.engineTorque));
  EXPECT_EQ(v.tyreFriction, r.tyreFriction);
  EXPECT_EQ(v.swayParams[2], int32_t(r.sway[2]));
  EXPECT_EQ(v.hasDoor[3], 4);
  EXPECT_EQ(v.hasDoor[4], 5);
  EXPECT_EQ(v.seatPos[3][1], r.seatPos[3][1]);
  EXPECT_EQ(v.doorPos[2][0], r.doorPos[2][0]);
  EXPECT_EQ(v.roofLightPos[2], r.roofLightPos[2]);
  EXPECT_EQ(v.lightPos[1][0], r.lightPos[1][0]);
  EXPECT_EQ(v.modelFlags, r.flags);
  EXPECT_EQ(v.seatCount, 4);
  for (int i = 0; i < 2; ++i) {
    const Vehicle::Tyre& t = v.tyres[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.front, i == 0);
    EXPECT_EQ(t.onGround, 1);
    EXPECT_EQ(t.frictionMax, r.tyreFriction);
    EXPECT_EQ(t.friction, r.tyreFriction);
    EXPECT_EQ(t.axleY, i == 0 ? r.frontAxleY : r.rearAxleY);
    EXPECT_EQ(t.slideLat, i == 0 ? r.frontSlideLat : r.rearSlideLat);
    EXPECT_EQ(t.stiffness, int32_t(i == 0 ? r.frontStiffness : r.rearStiffness));
  }
  // The damage state of a reused record is reset.
  EXPECT_EQ(v.occupants[2], -1);
  EXPECT_EQ(v.openDoors, 0);
  EXPECT_EQ(v.doors[1].angle, 0);
  EXPECT_EQ(v.sirenOn, 0);
  EXPECT_EQ(v.debris[4].detached, 0);
  EXPECT_EQ(v.debris[4].quat[3], 4096);
  // Upright at the point, kinematic, first gear; the centre of gravity follows.
  EXPECT_EQ(v.gear, 1);
  EXPECT_EQ(v.physics, 0);
  EXPECT_EQ(v3(v.pos), V3({100 * U, -50 * U, U}));
  EXPECT_EQ(v3(v.cgPos), V3({100 * U, -50 * U + 4096, U + 572}));
  EXPECT_EQ(v.orient[8], 4096);
}

TEST_F(VehicleInit, BikeFlagsAndLockKind) {
  VehicleModelRecord r = VehicleModelRecord::bike();
  r.flags = 0x0400 | (3 << 3);
  const Vehicle v = make(r);
  EXPECT_EQ(v.isBike, 1);
  EXPECT_EQ(v.riderCanFall, 1);
  EXPECT_EQ(v.riderFixed, 1);
  EXPECT_EQ(v.canBurnout, 0);
  EXPECT_EQ(v.lockKind, 3);
}

// Headings as placed and as read back: the read-back scales by 10430 and
// truncates, so a quarter turn comes back one short.
TEST_F(VehicleInit, HeadingAxesAndReadBack) {
  struct Case {
    short heading;
    V3 right, forward;
    int readBack;
  } cases[] = {
      {0, {4096, 0, 0}, {0, 4096, 0}, 0},
      {16384, {0, -4096, 0}, {4096, 0, 0}, 16383},
      {-16384, {0, 4096, 0}, {-4096, 0, 0}, -16383},
      {8192, {2896, -2896, 0}, {2896, 2896, 0}, 8191},
      {-32768, {-4096, 0, 0}, {0, -4096, 0}, 32766},  // π × 10430 = 32766.8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    const Vehicle v = make(VehicleModelRecord::car(), {0, 0, 0}, c.heading);
    EXPECT_EQ(V3({v.orient[0], v.orient[1], v.orient[2]}), c.right);
    EXPECT_EQ(V3({v.orient[3], v.orient[4], v.orient[5]}), c.forward);
    EXPECT_EQ(v.heading(), c.readBack);
  }
}

TEST_F(VehicleInit, GeometryOfAPlacedVehicle) {
  // Facing east (+x), so body x (right) is world −y and body y is world +x.
  Vehicle v = make(VehicleModelRecord::car(), {10 * U, 20 * U, U}, 16384);
  int out[3];
  const int p[3] = {U, 2 * U, 3 * U};
  v.localToWorld(p, out);
  EXPECT_EQ(v3(out), V3({12 * U, 19 * U, 4 * U}));
  v.collisionCentre(out);
  EXPECT_EQ(v3(out), V3({10 * U, 20 * U, U + 2867}));
  v.worldCG(out);
  EXPECT_EQ(v3(out), V3({11 * U, 20 * U, U + 572}));
  v.seatOffset(1, out);
  EXPECT_EQ(v3(out), V3({v.seatPos[1][0], v.seatPos[1][1], v.seatPos[1][2]}));
  EXPECT_EQ(v.boundRadius(), 11084);  // isqrt(4054² + 9910² + 2867²)

  std::array<Vehicle::Point, Vehicle::kMaxSpheres> spheres;
  ASSERT_EQ(v.spheres(spheres), 3);
  EXPECT_EQ(spheres[0], (Vehicle::Point{10 * U + 5856, 20 * U, U + 4054}));
  EXPECT_EQ(spheres[1], (Vehicle::Point{10 * U, 20 * U, U + 4054}));
  EXPECT_EQ(spheres[2], (Vehicle::Point{10 * U - 5856, 20 * U, U + 4054}));

  std::array<Vehicle::Point, 8> corners;
  v.bboxVerts(corners);
  // (+x, +y, +z) in body space: right 4054 (world −y), forward 9910, top.
  EXPECT_EQ(corners[0], (Vehicle::Point{10 * U + 9910, 20 * U - 4054, U + 2 * 2867}));
  EXPECT_EQ(corners[4], (Vehicle::Point{10 * U - 9910, 20 * U + 4054, U}));
  EXPECT_EQ(corners[7], (Vehicle::Point{10 * U + 9910, 20 * U + 4054, U}));
}

TEST_F(VehicleInit, SpeedAndPointVelocity) {
  Vehicle v = make(VehicleModelRecord::car());
  EXPECT_EQ(v.speed(), 0);
  v.vel[0] = 3 * U;
  v.vel[1] = 4 * U;
  EXPECT_EQ(v.speed(), 5 * U);
  // 1 rad/s about z: a point 1 unit ahead of the centre of gravity moves −x.
  v.angVel[2] = U;
  int out[3];
  const int p[3] = {0, 4096 + U, 572};
  v.velocityAt(p, out);
  EXPECT_EQ(v3(out), V3({2 * U, 4 * U, 0}));
}

}  // namespace
