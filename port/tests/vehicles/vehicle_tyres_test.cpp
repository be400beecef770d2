// The tyre model, one step at a time, against values worked out by hand.
// The "plain" tyre: the saloon at heading 0 (forward +y, right +x) with mass
// 4096 and frontWeight 2048 (load 2048 on each tyre), wheelRadius 2048,
// friction and grip 4096 (limit L = 2048 × 30 = 61440) and stiffness 8192.
#include <gtest/gtest.h>

#include <cmath>

#include "drive_fixture.h"
#include "testkit/world_bin_writer.h"
#include "world/collision.h"

namespace {

using namespace drivetest;

class TyreTest : public DrivingTest {
 protected:
  static Vehicle plain() {
    Vehicle v = saloon();
    v.mass = 4096;
    v.frontWeight = 2048;
    v.wheelRadius = 2048;
    v.grip = 4096;
    for (Vehicle::Tyre& t : v.tyres) {
      t.friction = t.frictionMax = 4096;
      t.stiffness = 8192;
    }
    return v;
  }
};

struct ForceCase {
  const char* name;
  V3 vel;
  int32_t spin;
  int32_t traction = 4096;
  int16_t reverseSpin = 0;
  int8_t gear = 1;
  int32_t slide = 0;
  uint8_t burst = 0;
  V3 force;
  uint8_t sliding;
  int32_t reaction;
  uint8_t popped = 0;
};

TEST_F(TyreTest, ForceFromSlip) {
  const ForceCase cases[] = {
      // Rolling grip: surface speed 2 rad/s × 0.5 = 4096 forward, slip below
      // L, f = 4096 × 2048 >> 16 = 128; reaction (128 × 30 / 2048) << 12.
      {"grip", {0, 0, 0}, 8192, 4096, 0, 1, 0, 0, {0, 128, 0}, 0, 4096},
      // Sliding: the force is L / 16 whatever the slip.
      {"slides straight", {0, -131072, 0}, 0, 4096, 0, 1, 0, 0, {0, 3840, 0}, 1, 56 << 12},
      // Slip (0.6, 0.8) × 327680: unit slip (2457, 3276), f = (2303, 3071);
      // the lateral part scaled by the stiffness 2.
      {"slides sideways", {-196608, -262144, 0}, 0, 4096, 0, 1, 0, 0, {4606, 3071, 0}, 1, 44 << 12},
      // Handbrake slide: the long factor 0.5 and the lateral 0.25 in full.
      {"slide factors", {-196608, -262144, 0}, 0, 4096, 0, 1, 4096, 0, {1150, 1535, 0}, 1, 22 << 12},
      // No traction with reverseSpin 300: K1 = 196, K = 4292; f = (3840, 0).
      {"lateral factors", {-327680, 0, 0}, 0, 0, 300, 1, 0, 0, {4023, 0, 0}, 1, 0},
      // The same in reverse is a J-turn release: × 102 / 4096.
      {"j-turn", {-327680, 0, 0}, 0, 0, 300, -1, 0, 0, {100, 0, 0}, 1, 0},
      // A burst tyre above 10 units/s pops and gives 90 %.
      {"burst", {-196608, -262144, 0}, 0, 4096, 0, 1, 0, 1, {4144, 2763, 0}, 1, 44 << 12, 1},
  };
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = plain();
    for (int i = 0; i < 3; ++i) v.vel[i] = c.vel[size_t(i)];
    v.traction = c.traction;
    v.reverseSpin = c.reverseSpin;
    v.gear = c.gear;
    v.slide = c.slide;
    Vehicle::Tyre& t = v.tyres[1];
    t.slideLong = 2048;
    t.slideLat = 1024;
    t.spin = c.spin;
    t.burst = c.burst;
    t.skidding = t.popped = 1;  // cleared by the step
    v.tyreForces(t);
    EXPECT_EQ(v3(t.force), c.force);
    EXPECT_EQ(t.sliding, c.sliding);
    EXPECT_EQ(t.reaction, c.reaction);
    EXPECT_EQ(t.popped, c.popped);
  }
}

TEST_F(TyreTest, SlidingForceIsTheLimitWhateverTheSlip) {
  for (int32_t slip : {61441, 100000, 400000, 5000000}) {
    Vehicle v = plain();
    v.vel[1] = -slip;
    v.tyres[1].stiffness = 4096;
    v.tyreForces(v.tyres[1]);
    EXPECT_EQ(v.tyres[1].force[1], 3840) << slip;
  }
}

TEST_F(TyreTest, SteeredFrontTyreTurnsTowardTheRight) {
  // A quarter turn (π/2 as 4.12): the wheel's forward axis is +x.
  Vehicle v = plain();
  v.steerAngle = 6434;
  Vehicle::Tyre& front = v.tyres[0];
  front.spin = 8192;
  v.tyreForces(front);
  EXPECT_EQ(v3(front.force), V3({128, 0, 0}));
}

TEST_F(TyreTest, NoDivisionByABadDivisor) {
  Vehicle v = plain();
  v.wheelRadius = 0;
  for (Vehicle::Tyre& t : v.tyres) t.friction = -4096;  // a negative limit with no slip at all
  v.frontWeight = 4096;                                 // the rear carries nothing
  v.driveFlags = Vehicle::kDriveHandbrake | Vehicle::kDriveBrake;
  v.pedal = 4096;
  for (Vehicle::Tyre& t : v.tyres) {
    v.tyreForces(t);
    v.tyreVelocity(t);
    EXPECT_EQ(v3(t.force), V3({}));
    EXPECT_EQ(t.reaction, 0);
  }
}

TEST_F(TyreTest, BrakeOpposesTheWheelInEitherDirection) {
  // t = ((4096 × 2048) << 20 >> 32) × 4096 >> 12 = 2048; v = ∓10240;
  // Δ = ((v / 2048) × 4096 × 17) >> 9 = ∓680.
  for (const auto& [gear, spin, expected] : {std::tuple{1, 40960, 40280}, std::tuple{-1, -40960, -40280}}) {
    Vehicle v = plain();
    v.gear = int8_t(gear);
    v.brakeFront = 2048;
    v.brakeForce = 4096;
    v.pedal = 4096;
    v.driveFlags = Vehicle::kDriveBrake;
    Vehicle::Tyre& t = v.tyres[0];
    t.onGround = 0;
    t.spin = spin;
    v.tyreVelocity(t);
    EXPECT_EQ(t.spin, expected) << "gear " << gear;
    // The brake never turns the wheel against the gear.
    t.spin = spin / 100;
    v.tyreVelocity(t);
    EXPECT_EQ(t.spin, 0) << "gear " << gear;
  }
}

TEST_F(TyreTest, DriveSpinsTheWheelsByTheirShares) {
  Vehicle v = plain();
  v.driveFront = 4096;
  v.driveForce = 8192;
  for (Vehicle::Tyre& t : v.tyres) {
    t.onGround = 1;
    t.reaction = 1024;
    v.tyreVelocity(t);
  }
  // Front: v = 8192 − 1024 = 7168, Δ = (7168 / 2048 × 4096 × 17) >> 9 = 476.
  EXPECT_EQ(v.tyres[0].spin, 476);
  // Rear: only the reaction, clamped at 0 in a forward gear.
  EXPECT_EQ(v.tyres[1].spin, 0);
}

TEST_F(TyreTest, HandbrakeLocksTheRearAndRollsTheFront) {
  Vehicle v = plain();
  v.vel[1] = 20 * U;
  v.driveFlags = Vehicle::kDriveHandbrake;
  v.tyres[0].onGround = v.tyres[1].onGround = 0;
  v.tyres[1].spin = 90000;
  for (Vehicle::Tyre& t : v.tyres) v.tyreVelocity(t);
  EXPECT_EQ(v.tyres[0].spin, 40 * U);  // 20 units/s on a 0.5-unit wheel
  EXPECT_EQ(v.tyres[1].spin, 0);
}

TEST_F(TyreTest, GroundContactReach) {
  // Without a world the ground is z = 0 with the normal up.
  for (const auto& [z, on] : {std::pair{1227, 1}, std::pair{1228, 0}, std::pair{0, 1}, std::pair{-3000, 1}}) {
    Vehicle v = saloon({U, 2 * U, z});
    Vehicle::Tyre& front = v.tyres[0];
    v.tyreGroundContact(front, nullptr);
    EXPECT_EQ(front.onGround, on) << z;
    EXPECT_EQ(v3(front.contactPos), V3({U, 2 * U + 5530, 0}));
    EXPECT_EQ(v3(front.normal), V3({0, 0, 4096}));
  }
}

TEST_F(TyreTest, TiltedBodyLosesContact) {
  // Rolled about the forward axis; the lower side still reaches the ground
  // at 59 degrees, nothing does at 61.
  for (const auto& [degrees, on] : {std::pair{59.0f, 1}, std::pair{61.0f, 0}}) {
    Vehicle v = saloon();
    const float half = degrees * 3.14159265f / 360.0f;
    const float q[4] = {0, std::sin(half), 0, std::cos(half)};
    const int at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
    v.setPose(at, q, still);
    v.tyreGroundContact(v.tyres[1], nullptr);
    EXPECT_EQ(v.tyres[1].onGround, on) << degrees;
  }
}

TEST_F(TyreTest, GroundedTyresAskTheWorldOneTickInFour) {
  // Ground code 2 lies 2.5 units down; the body's plane is 600 above it.
  testkit::WorldCell cell;
  cell.cx = 70;
  cell.cy = 50;
  cell.ground = testkit::world_ground(2);
  Collision world;
  world.data = testkit::world_bin({cell}, 14000);
  constexpr int32_t kGround = -10240;

  for (const uint8_t grounded : {0, 1}) {
    Vehicle v = saloon({20 * U, 20 * U, kGround + 600});
    v.grounded = grounded;
    v.groundPhase = 1;
    std::vector<int> asked;
    for (int tick = 0; tick < 8; ++tick) {
      v.ticks = tick;
      v.tyreGroundContact(v.tyres[0], &world);
      EXPECT_EQ(v.tyres[0].onGround, 1);
      if (v.tyres[0].contactPos[2] == kGround) {
        asked.push_back(tick);
      } else {
        EXPECT_EQ(v.tyres[0].contactPos[2], kGround + 600);
      }
    }
    EXPECT_EQ(asked, grounded ? std::vector<int>({3, 7}) : std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}));
  }
}

TEST_F(TyreTest, AppliedForceFollowsTheGround) {
  // On a 45-degree slope normal (0, −2896, 2896) the force (0, 4096, 0)
  // loses its part along the normal: d = (−2896 × 4096) << 20 >> 32 = −2896,
  // n × d = (0, 2047, −2048) (arithmetic shifts), g = (0, 2049, 2048) × 30.
  Vehicle v = plain();
  Vehicle::Tyre& t = v.tyres[0];
  t.onGround = 1;
  t.normal[0] = 0;
  t.normal[1] = -2896;
  t.normal[2] = 2896;
  t.force[0] = 0;
  t.force[1] = 4096;
  t.force[2] = 0;
  v.worldCG(t.contactPos);
  v.applyTyreForce(t);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v3(v.force), V3({0, 2049 * 30, 2048 * 30}));
}

}  // namespace
