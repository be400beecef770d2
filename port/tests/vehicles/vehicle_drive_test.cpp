// Driving: input bits, steering, the engine and gearbox, burnouts, and whole
// runs of the saloon on flat ground (the plane z = 0 without a world).
// Saloon constants: maxSteer 5004 (half 2502), rollSteer 285, steerFade 17,
// maxRpm 24576000 (6000 rpm), engineTorque 1228800, mass 5324, five gears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "drive_fixture.h"

namespace {

using namespace drivetest;

constexpr int32_t kMaxRpm = 24576000;
constexpr int32_t kHalfRpm = 12288000;
constexpr int32_t kUpRpm = 22116000;  // 24576000 × 3686 >> 12

using EngineTest = DrivingTest;

TEST_F(EngineTest, RpmAndTorqueFromTheWheels) {
  // A gear factor of 4 × 2^32 (past 32 bits) and final drive 2: ratio 8.
  // Wheels at 50 rad/s: w = 2 × (204800 × 39113 >> 12) = 3911300,
  // rpm = w × 32768 >> 13 = 15645200; x = 2607, curve c = 2216;
  // u = ((2216 × 1228800 >> 12) × 32768 >> 12) × 4096 >> 12 = 5318400.
  g_gameplayTables.gearFactors[2] = int64_t{1} << 34;
  struct Case {
    const char* name;
    uint8_t health;
    uint8_t flags;
    uint8_t burnout;
    uint16_t gearFlags;
    int32_t rpm;
    int32_t drive;
  };
  const Case cases[] = {
      {"full health", 255, Vehicle::kDriveOn, 0, 0, 15645200, 5318400},
      {"half at 79", 79, Vehicle::kDriveOn, 0, 0, 15645200, 2659200},
      {"a fifth at 29", 29, Vehicle::kDriveOn, 0, 0, 15645200, 1063420},  // × 819 >> 12
      {"launch of a heavy car", 255, Vehicle::kDriveOn, 3, 0, 15645200, 10 * 5318400},
      // Coasting: −(664800 + 81) × 8 × engineBrake (4096).
      {"engine braking", 255, 0, 0, 0, 15645200, -5319048},
      {"braking", 255, Vehicle::kDriveBrake, 0, 0, 15645200, 0},
      // Boost: final drive 8192 × 0.9 = 7372, ratio 29488, rpm 14079152,
      // x 2346, c 2547, u = (764100 × 29488 >> 12) = 5500923, then × 4.
      {"boost", 255, Vehicle::kDriveOn, 0, Vehicle::kGearBoost, 14079152, 4 * 5500923},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = saloon();
    v.finalDrive = 8192;
    v.engineBrake = 4096;
    v.tyres[0].spin = v.tyres[1].spin = 204800;
    v.driveFlags = c.flags;
    v.gearFlags = c.gearFlags;
    v.burnoutState = c.burnout;
    v.health = c.health;
    v.pedal = 4096;
    v.updateEngine();
    EXPECT_EQ(v.rpm, c.rpm);
    EXPECT_EQ(v.driveForce, c.drive);
    EXPECT_EQ(v.gear, 1);
  }
}

TEST_F(EngineTest, RpmStaysBetweenIdleAndTheLimit) {
  for (const auto& [maxRpm, spin, expected] : {std::tuple{kMaxRpm, 0, 4096000}, std::tuple{kMaxRpm, 900000, kMaxRpm},
                                               // A limit below the idle speed holds the idle speed down.
                                               std::tuple{2048000, 0, 2048000}, std::tuple{0, 0, 0}}) {
    Vehicle v = saloon();
    v.maxRpm = maxRpm;
    v.tyres[0].spin = v.tyres[1].spin = spin;
    v.driveFlags = Vehicle::kDriveOn;
    v.pedal = 4096;
    v.updateEngine();
    EXPECT_EQ(v.rpm, expected) << maxRpm << " " << spin;
  }
}

TEST_F(EngineTest, FinalDriveWithBurstTyreAndBoost) {
  Vehicle v = saloon();
  v.finalDrive = 8192;
  EXPECT_EQ(v.finalDriveRatio(), 8192);
  v.tyres[1].burst = 1;
  EXPECT_EQ(v.finalDriveRatio(), 16384);
  v.gearFlags = Vehicle::kGearBoost;
  EXPECT_EQ(v.finalDriveRatio(), 14744);  // 16384 × 3686 >> 12
}

TEST_F(EngineTest, Gearbox) {
  // Speeds: 54917 is 30 mph, 18306 is 10 mph (0x1BFFF is just below 28).
  struct Case {
    const char* name;
    int8_t gear;
    int32_t rpm;
    bool brake;
    int32_t speed;
    uint16_t gearFlags;
    int8_t expected;
  };
  const Case cases[] = {
      {"up at 90 %", 2, kUpRpm, false, 0, 0, 3},
      {"not just below", 2, kUpRpm - 1, false, 0, 0, 2},
      {"top gear holds", 5, kMaxRpm, false, 0, 0, 5},
      {"down at half", 3, kHalfRpm, false, 0, 0, 2},
      {"first holds", 1, kHalfRpm, false, 0, 0, 1},
      {"reverse when braking slowly in first", 1, kHalfRpm, true, 18306, 0, -1},
      {"not with the hold bit", 1, kHalfRpm, true, 18306, Vehicle::kGearNoReverse, 1},
      {"not above 28 mph", 1, kHalfRpm, true, 54917, 0, 1},
      {"down while braking", 4, kHalfRpm, true, 18306, 0, 3},
      {"reverse to first when braking", -1, kHalfRpm - 1, true, 0, 0, 1},
      {"reverse holds at half", -1, kHalfRpm, true, 0, 0, -1},
      {"reverse holds without the brake", -1, 4096000, false, 0, 0, -1},
      {"neutral to first when braking", 0, 4096000, true, 0, 0, 1},
      {"neutral holds", 0, 4096000, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = saloon();
    v.gear = c.gear;
    v.rpm = c.rpm;
    v.driveFlags = c.brake ? Vehicle::kDriveBrake : Vehicle::kDriveOn;
    v.vel[1] = c.speed;
    v.gearFlags = c.gearFlags;
    v.handleGearChange();
    EXPECT_EQ(v.gear, c.expected);
    EXPECT_EQ(v.shiftDelay, c.expected == c.gear ? 0 : 2);
  }
}

TEST_F(DrivingTest, Steering) {
  // 0x30000 is 48 units/s: mph 439906, limit (2502 × 4096 − 439906 × 17) >> 12 = 676.
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t input;
    int32_t angle;
    int32_t rearSpin;
    int32_t speed;
    int8_t gear;
    uint8_t burst;
    int32_t expected;
  };
  const Case cases[] = {
      {"full lock at once when standing", Vehicle::kDriveRight, 4096, 0, 0, 0, 1, 0, 2502},
      {"a step of rollSteer × input when rolling", Vehicle::kDriveRight, 2048, 100, 1, 0, 1, 0, 242},
      {"back through the centre at once", Vehicle::kDriveLeft, 4096, 242, 1, 0, 1, 0, -285},
      {"centred without input", 0, 0, 900, 1, 0, 1, 0, 0},
      {"less lock at speed", Vehicle::kDriveRight, 4096, 600, 1, 0x30000, 1, 0, 676},
      {"none at very high speed", Vehicle::kDriveRight, 4096, 600, 1, 0x100000, 1, 0, 0},
      {"reverse limit whatever the speed", Vehicle::kDriveRight, 4096, 3800, 1, 0x30000, -1, 0, 3931},
      {"halved with a burst front tyre", Vehicle::kDriveLeft, 4096, 0, 0, 0, 1, 1, -1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = saloon();
    v.driveFlags = c.flags;
    v.steerInput = c.input;
    v.steerAngle = c.angle;
    v.tyres[1].spin = c.rearSpin;
    v.vel[1] = c.speed;
    v.gear = c.gear;
    v.tyres[0].burst = c.burst;
    v.updateSteering();
    EXPECT_EQ(v.steerAngle, c.expected);
  }
  Vehicle v = saloon();
  v.driveFlags = Vehicle::kDriveDirectSteer;
  v.directSteer = 1000;
  v.updateSteering();
  EXPECT_EQ(v.steerAngle, 610);  // 1000 × 2502 >> 12
}

TEST_F(DrivingTest, HandbrakeBits) {
  for (const auto& [steer, direct, bits, slide] :
       {std::tuple{2048, 0, Vehicle::kDriveRight | Vehicle::kDriveHandbrake, 0},
        std::tuple{2049, 0, Vehicle::kDriveRight | Vehicle::kDriveHandbrakeTurn, 4096},
        std::tuple{-2049, 0, Vehicle::kDriveLeft | Vehicle::kDriveHandbrakeTurn, 4096},
        std::tuple{0, 0, int(Vehicle::kDriveHandbrake), 0},
        std::tuple{3000, 1, Vehicle::kDriveDirectSteer | Vehicle::kDriveHandbrakeTurn, 4096}}) {
    Vehicle v = saloon();
    Vehicle::Controls c = controls(0, steer, 1);
    c.directSteer = uint8_t(direct);
    v.act(c, true, nullptr);
    EXPECT_EQ(v.driveFlags, bits) << steer;
    EXPECT_EQ(v.slide, slide) << steer;
    EXPECT_EQ(v.handbrakeTicks, 1);
  }
}

TEST_F(DrivingTest, EngineOffOnlyBrakes) {
  Vehicle v = saloon();
  v.engineOn = 0;
  v.act(controls(4096), true, nullptr);
  EXPECT_EQ(v.driveFlags, 0);
  EXPECT_EQ(v.pedal, 0);
  EXPECT_EQ(v.physics, 0);  // nothing to do: it stays kinematic
  v.act(controls(-4096), true, nullptr);
  EXPECT_EQ(v.driveFlags, Vehicle::kDriveBrake);
  EXPECT_EQ(v.pedal, 4096);
  EXPECT_TRUE(v.gearFlags & Vehicle::kGearBrakeLights);
}

TEST_F(DrivingTest, DeadVehicleTakesNoInputButKeepsMoving) {
  Vehicle v = saloon();
  v.teleport(v.pos, 0);
  v.vel[1] = 10 * U;
  v.dead = 1;
  tick(v, controls(4096, 4096, 1));
  EXPECT_EQ(v.driveFlags, 0);
  EXPECT_EQ(v.steerInput, 0);
  EXPECT_GT(v.pos[1], 0);
}

TEST_F(DrivingTest, ScriptedBrakingSpinTurn) {
  // Heading 0 while sliding along +x at 25 units/s: g = (int)(−π × 10430.0)
  // = −32766 (forward (0, 1) reversed), h = (int)(−π/2 × 10430.0) = −16383;
  // within a quarter turn nothing folds: R = (g − h) << 12, a kick of
  // R >> 10 = −16383 × 4 to angVel.z. Extra braking at −6144:
  // k = 4187 + (−6144 × 91 >> 12) = 4050, vel.x = 102400 × 4050 >> 12.
  Vehicle v = saloon();
  v.teleport(v.pos, 0);
  v.vel[0] = 25 * U;
  Vehicle::Controls c = controls(-6144);
  c.directSteer = c.gearHold = c.spinTurn = 1;
  v.act(c, false, nullptr);
  EXPECT_EQ(v.angVel[2], -65532);
  EXPECT_EQ(v.sway[7], 40);
  EXPECT_EQ(v.tyres[1].friction, v.tyres[1].frictionMax >> 4);  // zeroed, then one tick of recovery
  EXPECT_EQ(v.vel[0], 101250);
  EXPECT_EQ(v.driveFlags, Vehicle::kDriveBrake | Vehicle::kDriveDirectSteer);
}

TEST_F(DrivingTest, ReverseSpinBuildsUpAndFades) {
  Vehicle v = saloon();
  v.gear = -1;
  for (int i = 0; i < 30; ++i) tick(v, controls(-4096));
  EXPECT_EQ(v.gear, -1);
  EXPECT_EQ(v.reverseSpin, 300);
  EXPECT_LT(v.vel[1], 0);  // backwards
  tick(v, controls(0));
  EXPECT_EQ(v.reverseSpin, 294);
}

TEST_F(DrivingTest, BurnoutThenLaunch) {
  Vehicle v = saloon();
  Vehicle::Controls hold = controls(0);
  hold.burnoutRequest = 1;
  for (int i = 0; i < 10; ++i) tick(v, hold);
  EXPECT_EQ(v.burnoutState, 1);
  EXPECT_EQ(v.physics, 1);
  EXPECT_EQ(v.burnoutHeat, 270);
  EXPECT_EQ(v.tyres[1].skidding, 1);
  EXPECT_EQ(v.gear, 1);

  // Released with throttle: the launch kick of 12 units/s along forward.
  v.act(controls(4096), true, nullptr);
  EXPECT_EQ(v.burnoutState, 3);
  EXPECT_GE(v.vel[1], 12 * U - U / 2);
  EXPECT_EQ(v.burnoutHeat, 270 - 67);
  v.integrate(nullptr);
  // The heat runs out at 67 a tick.
  for (int i = 0; i < 3; ++i) tick(v, controls(4096));
  EXPECT_EQ(v.burnoutState, 3);
  tick(v, controls(4096));
  EXPECT_EQ(v.burnoutState, 0);
}

TEST_F(DrivingTest, ReleasedBurnoutTimesOut) {
  Vehicle v = saloon();
  Vehicle::Controls hold = controls(0);
  hold.burnoutRequest = 1;
  tick(v, hold);
  v.tyres[1].friction = 0;
  // burnoutTimer 2048 runs down by 136 a tick: negative on the 16th.
  for (int i = 0; i < 15; ++i) {
    tick(v, controls(0));
    EXPECT_EQ(v.burnoutState, 2) << i;
  }
  tick(v, controls(0));
  EXPECT_EQ(v.burnoutState, 0);
  EXPECT_EQ(v.burnoutHeat, 0);
}

TEST_F(DrivingTest, BurnoutEndsAboveTwentyFiveUnitsPerSecond) {
  Vehicle v = saloon();
  Vehicle::Controls hold = controls(0);
  hold.burnoutRequest = 1;
  tick(v, hold);
  ASSERT_EQ(v.burnoutState, 1);
  v.vel[1] = 26 * U;
  v.act(hold, true, nullptr);
  EXPECT_EQ(v.burnoutState, 0);
  // Nor does a fast car start one.
  v.act(hold, true, nullptr);
  EXPECT_EQ(v.burnoutState, 0);
}

// Invariants of a whole run, checked each tick.
void checkInvariants(const Vehicle& v, int tick) {
  ASSERT_LE(v.rpm, v.maxRpm) << tick;
  ASSERT_GE(v.gear, -1) << tick;
  ASSERT_LE(v.gear, v.gearCount) << tick;
  ASSERT_LE(v.speed(), 60 * U) << tick;  // top speed 105 mph is 47 units/s
  ASSERT_LE(std::abs(v.steerAngle), v.maxSteer / 2) << tick;
}

TEST_F(DrivingTest, AcceleratesThroughTheGears) {
  Vehicle v = saloon();
  int topGear = 0;
  int lastGear = 1;
  for (int t = 0; t < 1500; ++t) {
    tick(v, controls(4096));
    checkInvariants(v, t);
    if (v.physics) {
      ASSERT_GE(v.rpm, 4096000) << t;
    }
    ASSERT_GE(v.gear, lastGear) << t;  // never down under full throttle on the flat
    lastGear = v.gear;
    topGear = std::max<int>(topGear, v.gear);
  }
  EXPECT_EQ(topGear, 5);
  EXPECT_EQ(v.grounded, 1);
  EXPECT_GT(v.mph(), 90 * U);
  EXPECT_GT(v.pos[1], 500 * U);
  EXPECT_EQ(v.pos[0], 0);  // straight ahead
}

// Driving straight does not depend on the compass: the same run from the
// four quarter headings ends at the same place, turned by the heading.
TEST_F(DrivingTest, AStraightRunIsTheSameFromEveryQuarterHeading) {
  struct End {
    double along, side, yaw;  // units along and right of the start heading; degrees turned
  };
  const auto run = [&](short heading) {
    Vehicle v = saloon({0, 0, 0}, heading);
    for (int t = 0; t < 600; ++t) tick(v, controls(4096));
    const double a = heading * M_PI / 32768;
    const double fx = std::sin(a), fy = std::cos(a);  // forward at the start
    const double x = v.pos[0] / double(U), y = v.pos[1] / double(U);
    const double yaw = std::atan2(double(v.orient[3]), double(v.orient[4])) - a;
    return End{x * fx + y * fy, x * fy - y * fx, std::remainder(yaw, 2 * M_PI) * 180 / M_PI};
  };
  const End north = run(0);
  EXPECT_GT(north.along, 100.0);
  for (short heading : {short(0x4000), short(-0x8000), short(-0x4000)}) {
    SCOPED_TRACE(heading);
    const End end = run(heading);
    // A few 1/4096 units of rounding per tick at most.
    EXPECT_NEAR(end.along, north.along, 0.5);
    EXPECT_NEAR(end.side, north.side, 0.5);
    EXPECT_NEAR(end.yaw, north.yaw, 0.5);
  }
}

TEST_F(DrivingTest, SteersLessAtSpeedAndSlidesWithTheHandbrake) {
  Vehicle v = saloon();
  tick(v, controls(4096, 4096));
  const int atRest = v.steerAngle;
  for (int t = 0; t < 300; ++t) tick(v, controls(4096));
  ASSERT_GT(v.speed(), 20 * U);
  for (int t = 0; t < 20; ++t) tick(v, controls(4096, 4096));
  EXPECT_EQ(atRest, 2502);
  EXPECT_GT(v.steerAngle, 0);
  EXPECT_LT(v.steerAngle, atRest / 2);
  // Turning right is clockwise seen from above: a negative rate about z.
  EXPECT_LT(v.angVel[2], 0);

  // Handbrake turn: the rear wheel locks and slides, the body spins faster.
  const int yawBefore = std::abs(v.angVel[2]);
  bool rearSlid = false;
  for (int t = 0; t < 15; ++t) {
    tick(v, controls(0, 4096, 1));
    checkInvariants(v, t);
    EXPECT_EQ(v.tyres[1].spin, 0);
    EXPECT_EQ(v.slide, 4096);
    rearSlid = rearSlid || v.tyres[1].sliding;
  }
  EXPECT_TRUE(rearSlid);
  EXPECT_GT(std::abs(v.angVel[2]), yawBefore);
}

TEST_F(DrivingTest, BrakesThenComesToRestAndDropsToTheKinematicLevel) {
  Vehicle v = saloon();
  for (int t = 0; t < 90; ++t) tick(v, controls(4096));
  ASSERT_EQ(v.physics, 1);
  ASSERT_GT(v.mph(), 28 * U);
  // Braking down through the gears; reverse only comes once slow.
  int t = 0;
  while (v.speed() > 3 * U && v.gear > 0 && t < 600) {
    tick(v, controls(-4096));
    checkInvariants(v, t++);
    if (v.gear < 0) {
      EXPECT_LE(v.mph(), 28 * U);
    }
  }
  for (t = 0; t < 300 && v.physics; ++t) tick(v, controls(0));
  EXPECT_EQ(v.physics, 0);
  EXPECT_EQ(v3(v.vel), V3({}));
  // At rest and without input nothing moves.
  const V3 at = v3(v.pos);
  tick(v, controls(0));
  EXPECT_EQ(v3(v.pos), at);
}

// Regression goldens: the final state of a few scripted runs, recorded from
// this implementation after reviewing the runs above. They pin the
// arithmetic against accidental change; they are not independent truth.
struct Golden {
  const char* name;
  int ticks1;
  Vehicle::Controls c1;
  int ticks2;
  Vehicle::Controls c2;
  V3 pos;
  V3 vel;
  int heading;
  int gear;
};

Vehicle::Controls burnoutRequest() {
  Vehicle::Controls c;
  c.burnoutRequest = 1;
  return c;
}

TEST_F(DrivingTest, RegressionGoldens) {
  const Vehicle::Controls none, ahead = controls(4096), right = controls(4096, 4096),
                                handbrakeLeft = controls(0, -4096, 1), back = controls(-4096);
  const Golden goldens[] = {
#include "vehicle_drive_goldens.inc"
  };
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.name);
    Vehicle v = saloon({10 * U, 20 * U, 0}, 4000);
    for (int t = 0; t < g.ticks1; ++t) tick(v, g.c1);
    for (int t = 0; t < g.ticks2; ++t) tick(v, g.c2);
    EXPECT_EQ(v3(v.pos), g.pos);
    EXPECT_EQ(v3(v.vel), g.vel);
    EXPECT_EQ(v.heading(), g.heading);
    EXPECT_EQ(v.gear, g.gear);
  }
}

}  // namespace
