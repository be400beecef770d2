// Garages: garages.dat read from the game's archive, the doors sliding up
// and down tick by tick with the function run once a door has opened, and
// the queries the world drawing and the first mission use.
#include "story/garages.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/bytes.h"
#include "testkit/data_folder.h"

namespace {

constexpr int32_t kUnit = 4096;

// One garages.dat record.
void record(testkit::Bytes& out, int32_t x, int32_t y, int32_t z, int16_t heading, int16_t doorModel) {
  for (uint32_t v : {uint32_t(x), uint32_t(y), uint32_t(z)})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  for (uint16_t v : {uint16_t(heading), uint16_t(doorModel)})
    for (int i = 0; i < 2; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A garage facing +y at (10, 20, 2) units with door model 7, and one facing
// -x (heading 0x4000 is +x) at (-50, 0, 0) with door model 9.
testkit::Bytes twoGarages() {
  testkit::Bytes bytes;
  record(bytes, 10 * kUnit, 20 * kUnit, 2 * kUnit, 0, 7);
  record(bytes, -50 * kUnit, 0, 0, -0x4000, 9);
  return bytes;
}

TEST(Garages, LoadsTheWholeRecordsOfGaragesDat) {
  testkit::Bytes bytes = twoGarages();
  bytes.resize(bytes.size() + 8, 0xAA);  // 40 bytes: a partial third record
  testkit::DataFolder folder;
  folder.wad_entry("garages.dat", bytes);
  folder.write();

  Garages garages;
  garages.whenOpen(0, [] {});  // nothing to attach to yet
  ASSERT_TRUE(garages.load(folder.dir()));
  ASSERT_EQ(garages.count(), 2);
  const Garages::Garage& g = garages.garages[0];
  EXPECT_EQ(g.position[0], 10 * kUnit);
  EXPECT_EQ(g.position[2], 2 * kUnit);
  EXPECT_EQ(g.doorModel, 7);
  EXPECT_EQ(g.baseHeight, 2);
  EXPECT_EQ(g.state, Garages::Closed);
  EXPECT_EQ(g.lift, 0);
  // Heading 0: s = 0, c = 4096; (4096 * 0x999900000) >> 33 = 19660.
  EXPECT_EQ(g.doorPoint[0], 10 * kUnit);
  EXPECT_EQ(g.doorPoint[1], 20 * kUnit + 19660);
  // Heading -0x4000: s = -4096, c = 0; the negative product shifts down.
  EXPECT_EQ(garages.garages[1].doorPoint[0], -50 * kUnit - 19661);
  EXPECT_EQ(garages.garages[1].doorPoint[1], 0);

  // An empty file is read and holds none; a missing one is a failure.
  testkit::DataFolder empty;
  empty.wad_entry("garages.dat", testkit::Bytes{});
  empty.write();
  EXPECT_TRUE(garages.load(empty.dir()));
  EXPECT_EQ(garages.count(), 0);
  garages.parse(twoGarages());
  testkit::DataFolder none;
  none.write();
  EXPECT_FALSE(garages.load(none.dir()));
  EXPECT_EQ(garages.count(), 0);
}

TEST(Garages, DoorsSlideOver16TicksAndTheOpenFunctionRunsOnce) {
  Garages garages;
  garages.parse(twoGarages());
  int opened = 0;
  garages.whenOpen(0, [&opened] { ++opened; });
  garages.open(0);

  // Opening: 819 a tick; done once the lift was above 0x2CCC.
  std::vector<int> lifts;
  for (int t = 1; t <= 16; ++t) {
    garages.process();
    lifts.push_back(garages.garages[0].lift);
    if (t < 16) {
      EXPECT_EQ(garages.state(0), Garages::Opening) << t;
    }
  }
  EXPECT_EQ(lifts[0], 819);
  EXPECT_EQ(lifts[13], 14 * 819);  // 11466: not yet above 0x2CCC
  EXPECT_EQ(lifts[14], 15 * 819);
  EXPECT_EQ(lifts[15], 0x3000);
  EXPECT_EQ(garages.state(0), Garages::Open);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(garages.state(1), Garages::Closed);  // the other door never moved
  EXPECT_EQ(garages.doorZ(0), 2 * kUnit + 0x3000);

  // Opening an open door ends on the next tick without moving; the
  // function ran once and is gone, a new one runs.
  garages.open(0);
  garages.process();
  EXPECT_EQ(garages.state(0), Garages::Open);
  EXPECT_EQ(garages.garages[0].lift, 0x3000);
  EXPECT_EQ(opened, 1);
  garages.whenOpen(0, [&opened] { opened += 10; });
  garages.open(0);
  garages.process();
  EXPECT_EQ(opened, 11);

  // Closing: 819 a tick down; closed at the 16th.
  garages.close(0);
  for (int t = 1; t <= 15; ++t) garages.process();
  EXPECT_EQ(garages.state(0), Garages::Closing);
  EXPECT_EQ(garages.garages[0].lift, 0x3000 - 15 * 819);  // 3
  garages.process();
  EXPECT_EQ(garages.state(0), Garages::Closed);
  EXPECT_EQ(garages.garages[0].lift, 0);
}

TEST(Garages, EachWayReversesFromTheCurrentLift) {
  Garages garages;
  garages.parse(twoGarages());
  garages.open(0);
  for (int t = 0; t < 5; ++t) garages.process();
  garages.close(0);
  garages.process();
  EXPECT_EQ(garages.garages[0].lift, 4 * 819);
  garages.process();
  garages.open(0);
  garages.process();
  EXPECT_EQ(garages.garages[0].lift, 4 * 819);
  EXPECT_EQ(garages.state(0), Garages::Opening);

  // Out-of-range indices are ignored everywhere.
  garages.open(5);
  garages.close(-1);
  garages.whenOpen(2, [] { FAIL(); });
  EXPECT_EQ(garages.state(5), Garages::Closed);
  EXPECT_EQ(garages.doorZ(-1), 0);
}

TEST(Garages, ClosestDoorAndTheDoorProps) {
  Garages garages;
  EXPECT_EQ(garages.closest(std::vector<int>{0, 0, 0}.data()), -1);
  garages.parse(twoGarages());
  // Distances to the door points, with z measured from a unit above each
  // garage's floor.
  const struct {
    int32_t x, y, z;
    int closest;
  } points[] = {
      {10 * kUnit, 25 * kUnit, 3 * kUnit, 0},
      {-55 * kUnit, 0, kUnit, 1},
      {-20 * kUnit, 10 * kUnit, 0, 0},
  };
  for (const auto& p : points) {
    const int at[3] = {p.x, p.y, p.z};
    EXPECT_EQ(garages.closest(at), p.closest) << p.x;
  }

  // A door prop: kind 1, the door model, x + y at most 4095 past the door
  // point's.
  const int32_t dx = garages.garages[0].doorPoint[0], dy = garages.garages[0].doorPoint[1];
  const struct {
    const char* what;
    Collision::Prop prop;
    int garage;
  } props[] = {
      {"at the door point", {7, 1, 0, 0, dx, dy, 0}, 0},
      {"4095 past it", {7, 1, 0, 0, dx + 4000, dy + 95, 0}, 0},
      {"4096 past it", {7, 1, 0, 0, dx + 4000, dy + 96, 0}, -1},
      {"another kind", {7, 0, 0, 0, dx, dy, 0}, -1},
      {"another model", {8, 1, 0, 0, dx, dy, 0}, -1},
      {"the second garage's", {9, 1, 0, 0, -50 * kUnit - 19661, 0, 0}, 1},
  };
  for (const auto& p : props) EXPECT_EQ(garages.doorOf(p.prop), p.garage) << p.what;

  int out[3];
  garages.position(1, out);
  EXPECT_EQ(out[0], -50 * kUnit);
}

}  // namespace
