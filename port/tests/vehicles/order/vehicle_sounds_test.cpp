// The sounds of doors and crashes, observed through the recording audio
// double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/particles.h"
#include "testkit/doubles/service_log.h"
#include "testkit/vehicle_model_writer.h"
#include "vehicles/vehicle.h"

namespace {

using testkit::Services;

// One unit in the 20.12 fixed point used for speeds, so 30 * U is 30 units/s.
constexpr int U = 4096;

// Parses the sample car record and places it at the origin with heading 0. The EXPECT only records
// a failure, so infos.at(0) throws if parsing produced no vehicle.
Vehicle saloon() {
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos));
  Vehicle v;
  const int at[3] = {0, 0, 0};
  v.init(infos.at(0), 0, at, 0, 0);
  v.setToPhysics(true);
  return v;
}

class VehicleSoundsTest : public ::testing::Test {
 protected:
  // Clearing the recorded calls here means each test compares only the calls it makes itself.
  void SetUp() override { Services().clear(); }
  void TearDown() override { TheParticles().emitters.clear(); }
};

TEST_F(VehicleSoundsTest, DoorsSoundWhenOpenedAndWhenShut) {
  Vehicle v = saloon();
  // Door 3 is marked absent, so opening it must record nothing. The expected list is one open
  // event followed by two shut events, in call order.
  v.hasDoor[3] = 0;
  v.openDoor(3);  // the model has no such door
  v.openDoor(1);
  v.closeDoor(1);
  for (int t = 0; t < 3; ++t) v.updateDoors(31);
  v.setDoorClosed(2);
  EXPECT_EQ(Services().calls,
            (std::vector<std::string>{"Sound::doorEvent(1)", "Sound::doorEvent(0)", "Sound::doorEvent(0)"}));
}

TEST_F(VehicleSoundsTest, CrashVolumeGrowsWithSpeed) {
  struct Case {
    int32_t speed;  // units/s, 20.12
    const char* call;
  };
  // 50 + ((v² >> 24) × 50 >> 12), 80 from 50 units/s; nothing up to 2.
  const Case cases[] = {{2 * U, nullptr}, {2 * U + 1, "Sound::collision(50)"},
                        {30 * U, "Sound::collision(60)"}, {49 * U, "Sound::collision(79)"},
                        {50 * U, "Sound::collision(80)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    // Cleared for each case because every case checks the whole call list.
    Services().clear();
    Vehicle v = saloon();
    // The speed is along x only. For example, at 30 * U = 122880: 122880² >> 24 = 900, 900 × 50 >>
    // 12 = 10, so 50 + 10 = 60.
    v.vel[0] = c.speed;
    // With f all zero, any sound recorded depends on the velocity set above.
    const int f[3] = {0, 0, 0};
    v.onCollision(f, nullptr);
    if (c.call) {
      EXPECT_EQ(Services().calls, std::vector<std::string>{c.call});
    } else {
      EXPECT_TRUE(Services().calls.empty());
    }
  }
}

// Between two cars the loudness comes from how fast they close on each
// other: s units/s give 50 + (s² × 50 >> 12), 80 from 50 units/s.
TEST_F(VehicleSoundsTest, CrashVolumeTakesTheClosingSpeedOfTwoCars) {
  struct Case {
    const char* what;
    int32_t vel[2];       // this car's x, y in units/s
    bool intoCar;         // else into the world
    int32_t otherVel[2];  // the other car's x, y in units/s
    const char* call;
  };
  // Worked case, head-on at 20 each: closing at 40, 40² × 50 >> 12 = 19, giving 69. Side-on, 20
  // against 15 across closes at 25: 625 × 50 >> 12 = 7, giving 57.
  const Case cases[] = {
      {"head-on at 20 each: closing at 40", {0, 20}, true, {0, -20}, "Sound::collision(69)"},
      {"head-on at 30 and 25: closing at 55", {0, 30}, true, {0, -25}, "Sound::collision(80)"},
      {"from behind at 20 against 19: closing at 1", {0, 20}, true, {0, 19}, nullptr},
      {"from behind at 30 against 10: closing at 20", {0, 30}, true, {0, 10}, "Sound::collision(54)"},
      {"side-on at 20 into 15 across: closing at 25", {0, 20}, true, {15, 0}, "Sound::collision(57)"},
      {"into a car at rest at 30", {0, 30}, true, {0, 0}, "Sound::collision(60)"},
      {"into a wall at 20", {0, 20}, false, {}, "Sound::collision(54)"},
      {"into a wall at 60", {0, 60}, false, {}, "Sound::collision(80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Services().clear();
    Vehicle v = saloon();
    Vehicle other = saloon();
    for (int i = 0; i < 2; ++i) {
      v.vel[i] = c.vel[i] * U;
      other.vel[i] = c.otherVel[i] * U;
    }
    const int f[3] = {0, 0, 0};
    v.onCollision(f, c.intoCar ? &other : nullptr);
    if (c.call) {
      EXPECT_EQ(Services().calls, std::vector<std::string>{c.call});
    } else {
      EXPECT_TRUE(Services().calls.empty());
    }
  }
}

// The car falls at 20 units/s onto a point one unit below its centre of gravity, with the normal
// straight up. No sound may be recorded, yet vel[2] must turn positive, showing the impact was
// still resolved.
TEST_F(VehicleSoundsTest, WheelSideLandingMakesNoCrash) {
  Vehicle v = saloon();
  v.vel[2] = -20 * U;
  int32_t cg[3];
  v.worldCG(cg);
  Vehicle::Rec r;
  r.point[0] = cg[0];
  r.point[1] = cg[1];
  r.point[2] = cg[2] - U;
  r.normal[2] = U;
  v.calcImpactEnv(r, false);
  EXPECT_TRUE(Services().calls.empty());
  EXPECT_GT(v.vel[2], 0);
}

}  // namespace
