// Bikes: the pitch limits, holding up and laying down, the rider's foot and
// when the rider is thrown; and the wobble of a damaged vehicle.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "drive_fixture.h"
#include "base/random.h"
#include "vehicles/vehicle.h"

namespace {

using drivetest::controls;
using drivetest::DrivingTest;
using drivetest::VehicleModelRecord;

// occupants[0] of -1 means no rider; tests that need one set it to 3.
class BikeTest : public DrivingTest {
 protected:
  static Vehicle bike() {
    Vehicle v = make(VehicleModelRecord::bike());
    v.occupants[0] = -1;
    return v;
  }
};

// Pitch is clamped to [-3686, 2916] with its rate cleared there, and a pitch that would cross 0
// stops at 0; bikePitchPrev keeps the pitch from before the tick.
TEST_F(BikeTest, PitchStopsAtItsLimitsByHand) {
  struct Case {
    const char* what;
    int32_t pitch, rate;
    int32_t wantPitch, wantRate;
  };
  // Steering hard fixes the rate change at −122 (pitched up) or +121.
  const Case cases[] = {
      {"up past the top", 2900, 1000, 2916, 0},      // n = 2900 + 878 − 204
      {"up falling through 0", 10, -500, 0, 0},      // n = 10 − 622 − 204
      {"up within", 1000, 300, 974, 178},            // n = 1000 + 178 − 204
      {"down past the bottom", 0, -5000, -3686, 0},  // −4879
      {"down rising past 0", -10, 500, 0, 0},        // −10 + 621
      {"down within", -1000, -200, -1079, -79},
  };
  for (const Case& c : cases) {
    Vehicle v = bike();
    v.bikePitch = c.pitch;
    v.bikePitchRate = c.rate;
    v.bikeAct(controls(0, 3000));
    EXPECT_EQ(v.bikePitch, c.wantPitch) << c.what;
    EXPECT_EQ(v.bikePitchRate, c.wantRate) << c.what;
    EXPECT_EQ(v.bikePitchPrev, c.pitch) << c.what;
  }
}

TEST_F(BikeTest, PitchNeverLeavesItsRangeWhileRiding) {
  Vehicle v = bike();
  v.occupants[0] = 3;
  v.contact = 1;
  // The pattern repeats every 8 ticks, mixing forward and backward jolts with quiet ticks.
  const int32_t jolts[] = {0, 60000, -90000, 120000, -20000, 0, 0, -150000};
  for (int t = 0; t < 400; ++t) {
    // Sharp speed changes along the bike pitch it both ways.
    v.vel[1] = jolts[t % 8];
    // Pedal on every third tick, steering on the first 10 of every 50.
    v.bikeAct(controls(t % 3 == 0 ? 4096 : 0, t % 50 < 10 ? 3000 : 0));
    ASSERT_GE(v.bikePitch, -3686) << t;
    ASSERT_LE(v.bikePitch, 2916) << t;
  }
}

TEST_F(BikeTest, ARiddenBikeWithoutPedalStopsDeadBelowItsHoldSpeed) {
  // 16792 is the hold speed: at or below it an unpedalled ridden bike has vel[0] zeroed without
  // falling, and one unit above it keeps its speed.
  for (int32_t speed : {16792, 16793}) {
    Vehicle v = bike();
    v.occupants[0] = 3;
    v.vel[0] = speed;
    v.angVel[2] = 500;
    v.bikeAct(controls(0));
    EXPECT_EQ(v.vel[0], speed <= 16792 ? 0 : speed) << speed;
    EXPECT_EQ(v.bikeFallen, 0);
  }
  Vehicle pedal = bike();
  pedal.occupants[0] = 3;
  pedal.vel[0] = 1000;
  pedal.bikeAct(controls(4096));
  EXPECT_EQ(pedal.vel[0], 1000);
  EXPECT_TRUE(pedal.bikeThrottle);
}

TEST_F(BikeTest, ARiderlessBikeLyingFlatBecomesKinematic) {
  // Lying flat means up.z at most 326; 0x4100 is 16640, just above 4 × 4096, so the fall also
  // counts as fast.
  for (int16_t upZ : {int16_t(326), int16_t(327)}) {
    Vehicle v = bike();
    v.setToPhysics(true);
    v.orient[8] = upZ;
    v.vel[0] = 0x4100;
    v.bikeAct(controls(0));
    EXPECT_EQ(v.physics, upZ <= 326 ? 0 : 1) << upZ;
    EXPECT_EQ(v.bikeFallen, 1);
    EXPECT_EQ(v.bikeFallFast, 1) << "laid down above 4 units/s";
  }
}

TEST_F(BikeTest, TheFootGoesDownWhileStandingWithARider) {
  Vehicle v = bike();
  v.occupants[0] = 3;
  // 245 is added each tick while footDown is at most 2047: 8 × 245 = 1960 still allows a ninth
  // add, reaching 2205.
  for (int t = 0; t < 12; ++t) v.bikeAct(controls(0));
  EXPECT_EQ(v.footDown, 245 * 9) << "adds while at most 2047";
  EXPECT_TRUE(v.bikeLeaning());
  v.bikeAct(controls(4096));
  EXPECT_FALSE(v.bikeLeaning()) << "the pedal is down";
  // With the pedal down the foot lifts by 245 a tick.
  v.bikeAct(controls(4096));
  EXPECT_EQ(v.footDown, 245 * 9 - 245);
}

TEST_F(BikeTest, ARiderIsThrownAtSixtyDegreesOfTilt) {
  struct Case {
    const char* what;
    int16_t upZ;
    uint8_t riderFixed, thrownAlready;
    int32_t rider;
    bool thrown;
  };
  // up.z 2048 is half of 4096, the cosine of 60°, so 2047 throws and 2048 does not; a fixed or
  // missing rider is never thrown.
  const Case cases[] = {
      {"up.z 2047", 2047, 0, 0, 3, true},        {"up.z 2048", 2048, 0, 0, 3, false},
      {"fixed rider", 0, 1, 0, 3, false},        {"no rider", 0, 0, 0, -1, false},
      {"already thrown keeps its impulse", 0, 0, 1, 3, false},
  };
  for (const Case& c : cases) {
    Vehicle v = bike();
    v.occupants[0] = c.rider;
    v.riderFixed = c.riderFixed;
    v.riderThrown = c.thrownAlready;
    // A forward axis of (2896, 2896, 0) at 45°; a thrown rider gets its negation as the impulse.
    v.orient[3] = 2896, v.orient[4] = 2896, v.orient[5] = 0;
    v.orient[8] = c.upZ;
    v.checkForDriverFallingOut();
    EXPECT_EQ(v.riderThrown, c.thrown || c.thrownAlready) << c.what;
    const std::array<int32_t, 3> impulse = {v.riderThrowImpulse[0], v.riderThrowImpulse[1], v.riderThrowImpulse[2]};
    EXPECT_EQ(impulse, c.thrown ? (std::array<int32_t, 3>{-2896, -2896, 0}) : (std::array<int32_t, 3>{0, 0, 0}))
        << c.what;
  }
  Vehicle car = saloon();
  car.occupants[0] = 3;
  car.orient[8] = 0;
  car.checkForDriverFallingOut();
  EXPECT_EQ(car.riderThrown, 0) << "a car's driver never falls";
}

TEST_F(BikeTest, OnlyADamagedVehicleInContactWobbles) {
  struct Case {
    const char* what;
    uint8_t health, contact;
    int32_t speed;
    unsigned bound;  // 0: no draw
  };
  // Health 100 at 8 units/s: w = 0x40000, a = ((512 × 245760 × 5) >> 21) × 122
  // = 300 × 122 = 36600, r = (8 × 1228) >> 12 = 2: a draw of 4 less 2.
  // At 10 units/s: a = 468 × 122 = 57096, r = 3. At 4 units/s: a = 9150, r = 0.
  // Health 50 at 30 units/s: a is above 0x7AFFF, a draw of 72 less 36.
  const Case cases[] = {
      {"healthy", 160, 1, 40960, 0},        {"no contact", 100, 0, 40960, 0},
      {"some sway", 100, 1, 32768, 4},      {"more sway", 100, 1, 40960, 6},
      {"r rounds to 0", 100, 1, 16384, 0},  {"fast and badly hurt", 50, 1, 122880, 72},
  };
  for (const Case& c : cases) {
    Vehicle v = saloon();
    v.health = c.health;
    v.contact = c.contact;
    v.vel[1] = c.speed;
    RandInit(9);
    // The expected sway is replayed from the same seed: a draw below bound minus half of it; after
    // holds the next draw, to check only one value was taken.
    const int32_t expected = c.bound == 0 ? 0 : int32_t(Rand32Critical(c.bound)) - int32_t(c.bound / 2);
    const unsigned after = Rand32Critical(0);
    RandInit(9);
    v.damageWobble();
    EXPECT_EQ(v.sway[6], expected) << c.what;
    // Without a draw the generator must be left exactly as seeded.
    if (c.bound == 0) {
      RandInit(9);
      const unsigned fresh = Rand32Critical(0);
      RandInit(9);
      v.damageWobble();
      EXPECT_EQ(Rand32Critical(0), fresh) << c.what;
    } else {
      RandInit(9);
      Vehicle w = v;
      w.damageWobble();
      EXPECT_EQ(Rand32Critical(0), after) << c.what;
    }
  }
}

}  // namespace
