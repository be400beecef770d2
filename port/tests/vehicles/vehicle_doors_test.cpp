// Doors and the hatch: opening to the limit with the bounce, closing until
// shut, flung doors, and the stand points beside the doors.
#include <gtest/gtest.h>

#include <vector>

#include "drive_fixture.h"
#include "engine/lookups.h"
#include "vehicles/vehicle.h"

namespace {

using drivetest::DrivingTest;

class DoorsTest : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    g_gameplayTables.doorOpenLimits = {100, 100, 100, 100, 60};
    g_gameplayTables.doorSideOffsets = {{{-2000, 300}, {2000, 300}}};
  }
};

TEST_F(DoorsTest, OpeningAMissingDoorDoesNothing) {
  Vehicle v = saloon();
  v.hasDoor[2] = 0;
  for (int door : {2, -1, 4, 9}) {
    v.openDoor(door);
    v.closeDoor(door);
    v.setDoorClosed(door);
  }
  EXPECT_EQ(v.openDoors, 0);
  EXPECT_EQ(v.doorChanges, 0u);
  EXPECT_EQ(v.doors[2].state, 0);
}

TEST_F(DoorsTest, OpensBouncesFromTheLimitAndSwingsUntilClosed) {
  Vehicle v = saloon();
  v.openDoor(1);
  EXPECT_EQ(v.doors[1].state, 2);
  EXPECT_EQ(v.openDoors, 2);
  EXPECT_EQ(v.doorChanges, 2u);
  std::vector<int> angles;
  for (int t = 0; t < 12; ++t) {
    v.updateDoors(31);
    angles.push_back(v.doors[1].angle);
  }
  // 10 a tick up to the limit of 100; at the limit it goes idle, swings on
  // past it and bounces back at half speed (5 a tick).
  EXPECT_EQ(angles, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 95}));
  EXPECT_EQ(v.doors[1].state, 0);
  EXPECT_EQ(v.doors[1].speed, -5);
  // Other doors did not move; a door outside the mask does not either.
  EXPECT_EQ(v.doors[0].angle, 0);
  v.updateDoors(1);
  EXPECT_EQ(v.doors[1].angle, 95);
  // Swinging back freely it comes to rest at 0.
  for (int t = 0; t < 30; ++t) v.updateDoors(31);
  EXPECT_EQ(v.doors[1].angle, 0);
  EXPECT_EQ(v.doors[1].speed, 0);
  EXPECT_EQ(v.openDoors, 2);  // only a close clears the bit
}

TEST_F(DoorsTest, ClosingSpeedsUpAndShutsAtNine) {
  Vehicle v = saloon();
  v.openDoor(0);
  for (int t = 0; t < 11; ++t) v.updateDoors(31);
  ASSERT_EQ(v.doors[0].angle, 100);
  ASSERT_EQ(v.doors[0].speed, -5);
  v.closeDoor(0);
  std::vector<int> angles;
  for (int t = 0; t < 6; ++t) {
    v.updateDoors(31);
    angles.push_back(v.doors[0].angle);
  }
  // -10, -15, -20, -25, -30 a tick down to 0, where it shuts.
  EXPECT_EQ(angles, (std::vector<int>{90, 75, 55, 30, 0, 0}));
  EXPECT_EQ(v.doors[0].state, 0);
  EXPECT_EQ(v.openDoors, 0);
  EXPECT_EQ(v.doorChanges, 0u);
}

TEST_F(DoorsTest, ClosingPastZeroStopsThere) {
  Vehicle v = saloon();
  v.doors[3] = {12, -40, 1};
  v.updateDoors(8);
  // -40 stays, 12 - 40 wraps below zero.
  EXPECT_EQ(v.doors[3].angle, 0);
  EXPECT_EQ(v.doors[3].speed, 0);
  EXPECT_EQ(v.doors[3].state, 1);
  v.updateDoors(8);
  EXPECT_EQ(v.doors[3].state, 0);
}

TEST_F(DoorsTest, FlungDoorSlowsThenCloses) {
  Vehicle v = saloon();
  v.doors[2] = {0, 30, 3};
  std::vector<int> speeds;
  for (int t = 0; t < 6; ++t) {
    v.updateDoors(4);
    speeds.push_back(v.doors[2].speed);
  }
  // 25 (25), 20 (45), 15 (60), 10 (70), 10 (80), 10 (90); the limit is 100.
  EXPECT_EQ(speeds, (std::vector<int>{25, 20, 15, 10, 10, 10}));
  v.updateDoors(4);
  EXPECT_EQ(v.doors[2].angle, 100);
  EXPECT_EQ(v.doors[2].speed, 10);
  v.updateDoors(4);
  EXPECT_EQ(v.doors[2].state, 1);
  EXPECT_EQ(v.doors[2].speed, 0);
}

TEST_F(DoorsTest, HatchShutsSilentlyAndDetachedPanelsStay) {
  Vehicle v = saloon();
  v.hatch = {8, 0, 1};
  v.openDoors = 0x10;
  v.doorChanges = 0x10;
  v.updateDoors(0x10);
  EXPECT_EQ(v.hatch.state, 0);
  EXPECT_EQ(v.hatch.angle, 8);
  EXPECT_EQ(v.openDoors, 0x10);
  EXPECT_EQ(v.doorChanges, 0x10u);

  v.openDoor(0);
  v.debris[0].detached = 1;
  v.updateDoors(31);
  EXPECT_EQ(v.doors[0].angle, 0);
}

TEST_F(DoorsTest, SpawnPointBesideEachDoor) {
  Vehicle v = saloon();
  int p[3] = {1, 1, 1};
  v.doorSpawnPoint(3, p);
  EXPECT_EQ(p[0], v.doorPos[3][0] + 2000);
  EXPECT_EQ(p[1], v.doorPos[3][1] + 300);
  EXPECT_EQ(p[2], 0);
  v.modelFlags |= 4;
  v.doorSpawnPoint(0, p);
  EXPECT_EQ(p[0], v.doorPos[0][0] - 2000);
  EXPECT_EQ(p[1], v.doorPos[0][1]);
  int untouched[3] = {7, 7, 7};
  v.doorSpawnPoint(4, untouched);
  EXPECT_EQ(untouched[0], 7);
}

}  // namespace
