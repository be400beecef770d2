// Vehicles against each other: head-on and side-on hits, separating pairs,
// parked cars lifted to the physics level, and which ticks test a pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drive_fixture.h"
#include "effects/particles.h"
#include "vehicles/vehicle.h"

namespace {

using drivetest::DrivingTest;
using drivetest::U;
using drivetest::V3;

class PairsTest : public DrivingTest {
 protected:
  void TearDown() override {
    TheParticles().emitters.clear();
    DrivingTest::TearDown();
  }
  static Vehicle moving(V3 at, short heading, V3 vel) {
    Vehicle v = saloon(at, heading);
    v.setToPhysics(true);
    for (int i = 0; i < 3; ++i) v.vel[i] = vel[size_t(i)];
    return v;
  }
  static int64_t momentumY(const std::vector<Vehicle>& cars) {
    int64_t p = 0;
    for (const Vehicle& v : cars) p += int64_t(v.vel[1]) * v.mass;
    return p;
  }
};

TEST_F(PairsTest, HeadOnHitStopsBothAndDamagesOnce) {
  // Two saloons nose to nose, 4.6 units apart (they overlap by about 0.2),
  // closing at 10 units/s each.
  std::vector<Vehicle> cars;
  cars.push_back(moving({0, 0, 0}, 0, {0, 10 * U, 0}));
  cars.push_back(moving({0, 46 * U / 10, 0}, -32768, {0, -10 * U, 0}));
  cars[1].id = 7;
  const int64_t before = momentumY(cars);
  Vehicle::collideCars(cars, -1, 0);
  // Closing at 20 units/s 1 + restitution is (8151 − 3728) / 4096 = 1.08:
  // both all but stop, mirror images of each other, and the momentum is
  // kept (up to rounding).
  EXPECT_LT(std::abs(cars[0].vel[1]), U / 2);
  EXPECT_LT(std::abs(cars[1].vel[1]), U / 2);
  EXPECT_NEAR(double(momentumY(cars)), double(before), 0.001 * 10 * U * cars[0].mass);
  EXPECT_NEAR(cars[0].vel[1], -cars[1].vel[1], 4);
  EXPECT_EQ(cars[0].contact, 1);
  EXPECT_EQ(cars[1].contact, 1);
  // The hit is dealt once for the pair however many spheres touched.
  EXPECT_LT(cars[0].health, 255);
  EXPECT_EQ(cars[0].health, cars[1].health);
  EXPECT_EQ(cars[0].hitByVehicle, 1);
  EXPECT_EQ(cars[0].hitByVehicleId, 7u);
  EXPECT_EQ(cars[0].hitDamage, 255 - cars[0].health);
  // A hard hit (closing faster than 2 units/s) takes the tyres' grip.
  EXPECT_EQ(cars[0].tyres[0].friction, 0);
  EXPECT_EQ(cars[1].tyres[1].friction, 0);
}

TEST_F(PairsTest, SideOnHitPushesTheStruckCarSideways) {
  // The first car drives into the middle of the second's right side.
  std::vector<Vehicle> cars;
  cars.push_back(moving({0, 0, 0}, 0, {0, 12 * U, 0}));
  cars.push_back(moving({0, 3 * U, 0}, 16384, {0, 0, 0}));
  cars[0].playerDriven = 1;
  Vehicle::collideCars(cars, 0, 1);
  EXPECT_GT(cars[1].vel[1], 0);
  EXPECT_LT(cars[0].vel[1], 12 * U);
  // The player's grip stays, the other car's goes.
  EXPECT_NE(cars[0].tyres[0].friction, 0);
  EXPECT_EQ(cars[1].tyres[0].friction, 0);
  EXPECT_EQ(cars[1].hitByVehicle, 1);
}

TEST_F(PairsTest, SeparatingPairExchangesNothing) {
  std::vector<Vehicle> cars;
  cars.push_back(moving({0, 0, 0}, 0, {0, -5 * U, 0}));
  cars.push_back(moving({0, 46 * U / 10, 0}, -32768, {0, 5 * U, 0}));
  EXPECT_FALSE(Vehicle::resolvePair(cars[0], cars[1]));
  Vehicle::collideCars(cars, -1, 0);
  EXPECT_EQ(cars[0].vel[1], -5 * U);
  EXPECT_EQ(cars[1].vel[1], 5 * U);
  EXPECT_EQ(cars[0].health, 255);
  EXPECT_EQ(cars[0].contact, 0);
}

TEST_F(PairsTest, ParkedCarBecomesAPhysicsBody) {
  std::vector<Vehicle> cars;
  cars.push_back(saloon({0, 46 * U / 10, 0}, -32768));  // parked, first in the vector
  cars.push_back(moving({0, 0, 0}, 0, {0, 10 * U, 0}));
  ASSERT_EQ(cars[0].physics, 0);
  // The parked car is never first of a pair: the moving one meets it on
  // its own ticks, here (1 + 1) even.
  Vehicle::collideCars(cars, -1, 1);
  EXPECT_EQ(cars[0].physics, 1);
  EXPECT_GT(cars[0].vel[1], 0);
}

TEST_F(PairsTest, PhysicsPairsMeetEveryOtherTickByTheLowerIndex) {
  struct Case {
    int always;
    unsigned tick;
    bool tested;
  };
  // Vehicles 0 and 1: tick + 0 must be even unless vehicle 0 is `always`; a
  // higher `always` does not change that.
  const Case cases[] = {{-1, 0, true}, {-1, 1, false}, {0, 1, true}, {1, 1, false}, {1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "always " << c.always << " tick " << c.tick);
    std::vector<Vehicle> cars;
    cars.push_back(moving({0, 0, 0}, 0, {0, 10 * U, 0}));
    cars.push_back(moving({0, 46 * U / 10, 0}, -32768, {0, -10 * U, 0}));
    Vehicle::collideCars(cars, c.always, c.tick);
    EXPECT_EQ(cars[0].contact == 1, c.tested);
  }
}

TEST_F(PairsTest, LightVehiclesGetASmallerDepthPush) {
  // Overlapping at rest: only the depth push acts. A light pair is pushed
  // apart by 8 × mass per unit depth, scaled by the other's mass.
  auto separation = [](int32_t mass) {
    std::vector<Vehicle> cars;
    cars.push_back(moving({0, 0, 0}, 0, {0, 1, 0}));
    cars.push_back(moving({0, 4 * U, 0}, -32768, {0, 0, 0}));
    for (Vehicle& v : cars) {
      v.mass = mass;
      v.invMass = int32_t(((int64_t{1} << 44) / mass) >> 20);
    }
    Vehicle::collideCars(cars, -1, 0);
    return int64_t(cars[1].vel[1]) * mass;  // momentum given
  };
  const int64_t heavy = separation(8192);
  const int64_t light = separation(1024);
  EXPECT_GT(heavy, 0);
  EXPECT_GT(light, 0);
  // Heavy: push 16384 per unit depth; light: (2 × 1024 × 8192) >> 12 = 4096.
  EXPECT_NEAR(double(light) / double(heavy), 4096.0 / 16384.0, 0.05);
}

}  // namespace
