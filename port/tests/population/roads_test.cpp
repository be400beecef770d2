#include "population/roads.h"

#include <gtest/gtest.h>

#include "population/driving.h"

namespace {

// Node coordinates are eighths (x, y) and halves (z) of a world unit.
TEST(RoadNetwork, NodePositionIn2012) {
  RoadNetwork roads;
  roads.nodes.push_back({0, 0, 8, -16, 2, 0});
  roads.nodes.push_back({0, 0, -32768, 32767, -128, 0});
  int p[3];
  roads.pos(0, p);
  EXPECT_EQ(p[0], 4096);
  EXPECT_EQ(p[1], -8192);
  EXPECT_EQ(p[2], 4096);
  roads.pos(1, p);
  EXPECT_EQ(p[0], -32768 * 512);
  EXPECT_EQ(p[1], 32767 * 512);
  EXPECT_EQ(p[2], -128 * 2048);
}

TEST(DrivingProps, MaxAccelerationByModelAndGear) {
  DrivingProps props;
  props.gears[102][4][0] = 7;
  props.gears[0][0][0] = -3;
  EXPECT_EQ(props.maxAcceleration(102, 5), 0);  // not loaded
  props.loaded = true;
  EXPECT_EQ(props.maxAcceleration(102, 5), 7 * 4096);
  EXPECT_EQ(props.maxAcceleration(0, 1), -3 * 4096);
  EXPECT_EQ(props.maxAcceleration(103, 1), 0);
  EXPECT_EQ(props.maxAcceleration(-1, 1), 0);
  EXPECT_EQ(props.maxAcceleration(0, 0), 0);
  EXPECT_EQ(props.maxAcceleration(0, 6), 0);
}

}  // namespace
