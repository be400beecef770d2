// The lamps a vehicle shows: brake and reversing lamps with and without the
// engine, a bike's single lamp, the indicators' and hazard lights' 7 ticks
// in 16, the roof-light table, and the headlight pools that need the ground
// a little below the lamp. Positions and colours by hand.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/world_bin_writer.h"
#include "vehicles/vehicle.h"
#include "world/collision.h"

namespace {

using Lamp = Vehicle::LampSprite;

constexpr int32_t U = 4096;
constexpr uint32_t kRed = 0xB40000F8, kWhite = 0xB4F8F8F8, kAmber = 0xB478B0F8;

// At (25, 25, z) facing +y, id 5, rear lamps at (±0.73, −1.95, 0.49).
Vehicle lampCar(int32_t z = 0, bool bike = false) {
  Vehicle v;
  const int16_t axes[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(axes, axes + 9, v.orient);
  v.pos[0] = 25 * U, v.pos[1] = 25 * U, v.pos[2] = z;
  v.isBike = bike;
  v.id = 5;
  v.engineOn = 1;
  v.lightPos[0][0] = 3000, v.lightPos[0][1] = -8000, v.lightPos[0][2] = 2000;
  v.lightPos[1][0] = 3000, v.lightPos[1][1] = 8000, v.lightPos[1][2] = 2500;
  v.roofLightPos[0] = 2000, v.roofLightPos[1] = 0, v.roofLightPos[2] = 6000;
  return v;
}

std::vector<Lamp> lamps(const Vehicle& v, unsigned counter = 0, bool glows = false, Collision* world = nullptr) {
  std::vector<Lamp> out;
  v.lampSprites(counter, glows, world, out);
  return out;
}

void expectAt(const Lamp& lamp, int32_t bx, int32_t by, int32_t bz, const char* what) {
  EXPECT_FLOAT_EQ(lamp.pos[0], float(25 * U + bx) / 4096.0f) << what;
  EXPECT_FLOAT_EQ(lamp.pos[1], float(25 * U + by) / 4096.0f) << what;
  EXPECT_FLOAT_EQ(lamp.pos[2], float(bz) / 4096.0f) << what;
}

TEST(VehicleLamps, BrakeAndReversingLampsNeedTheEngine) {
  struct Case {
    const char* what;
    bool engine, bike, hold;
    uint16_t gearFlags;
    size_t count;
    uint32_t colour;
  };
  const Case cases[] = {
      {"braking", true, false, false, 2, 2, kRed},
      {"reversing", true, false, false, 4, 2, kWhite},
      {"braking in reverse", true, false, false, 6, 2, kWhite},
      {"brake hold", true, false, true, 0, 2, kRed},
      {"engine off braking", false, false, false, 2, 0, 0},
      {"engine off brake hold", false, false, true, 0, 0, 0},
      {"bike braking", true, true, false, 2, 1, kRed},
      {"bike reversing", true, true, false, 4, 0, 0},
      {"bike reversing with brake hold", true, true, true, 4, 1, kWhite},
  };
  for (const Case& c : cases) {
    Vehicle v = lampCar(0, c.bike);
    v.engineOn = c.engine;
    v.brakeLightHold = c.hold;
    v.gearFlags = c.gearFlags;
    const auto got = lamps(v);
    ASSERT_EQ(got.size(), c.count) << c.what;
    for (const Lamp& l : got) {
      EXPECT_EQ(l.colour, c.colour) << c.what;
      EXPECT_FLOAT_EQ(l.halfSize, 0.7f) << c.what;
    }
    if (c.count == 2) {
      expectAt(got[0], -3000, -8819, 2819, c.what);
      expectAt(got[1], 3000, -8819, 2819, c.what);
      EXPECT_EQ(got[0].facing, Lamp::Camera);
    } else if (c.count == 1) {
      expectAt(got[0], 0, -8819, 2000, c.what);
      EXPECT_EQ(got[0].facing, Lamp::BodyPlane);
    }
  }
}

TEST(VehicleLamps, DeadVehicleShowsNothing) {
  Vehicle v = lampCar();
  v.gearFlags = 2, v.sirenOn = 1, v.lightBits = 3, v.modelFlags = 0x100;
  v.dead = 1;
  for (unsigned t = 0; t < 32; ++t) EXPECT_TRUE(lamps(v, t).empty()) << t;
}

TEST(VehicleLamps, IndicatorsFlashSevenTicksInSixteen) {
  struct Case {
    const char* what;
    bool engine;
    uint8_t bits;
    int litTicks;
  };
  const Case cases[] = {
      {"left with the engine", true, 1, 7},
      {"hazard with the engine off", false, 3, 7},
      {"left with the engine off", false, 1, 0},
      {"off", true, 0, 0},
  };
  for (const Case& c : cases) {
    Vehicle v = lampCar();
    v.engineOn = c.engine;
    v.lightBits = c.bits;
    int lit = 0;
    for (unsigned t = 0; t < 16; ++t) {
      const auto got = lamps(v, t);
      if (got.empty()) continue;
      ++lit;
      // Phase = id 5: lit while ((5 + t) & 15) > 8, t = 4 .. 10.
      EXPECT_TRUE(t >= 4 && t <= 10) << c.what << " at " << t;
      ASSERT_EQ(got.size(), c.bits == 3 ? 4u : 2u) << c.what;
      EXPECT_EQ(got[0].colour, kAmber);
      expectAt(got[0], -3409, -8819, 2819, c.what);
      expectAt(got[1], -3409, 8819, 2819, c.what);
      if (c.bits == 3) expectAt(got[3], 3409, 8819, 2819, c.what);
    }
    EXPECT_EQ(lit, c.litTicks) << c.what;
  }

  // lightTickOffset shifts the flashing; a set phase replaces the id.
  Vehicle v = lampCar();
  v.lightBits = 2;
  v.lightTickOffset = 4;
  EXPECT_FALSE(lamps(v, 0).empty());
  v.lightPhase = 0x10C;  // low byte 12: lit while (t + 4) & 15 is 13 .. 15 or 0 .. 3
  EXPECT_TRUE(lamps(v, 0).empty());
  EXPECT_FALSE(lamps(v, 12).empty());
}

TEST(VehicleLamps, RoofLightTable) {
  struct Case {
    int model;
    unsigned counter;  // s = counter + 7 with lightPhase 1
    int32_t x, y, z;   // body point
    uint32_t colour;
    float half;
  };
  // Right (2000 + 1638, 0, 6819), left the mirror; models 4 and 18 flash
  // on odd s at (±(3000 + 1638), 8000 + 1638, 2500 + 819).
  const Case cases[] = {
      {6, 1, 3638, 0, 6819, 0xFF0000F8, 1.0f},    // s 8
      {6, 0, -3638, 0, 6819, 0xFFF8F8F8, 1.0f},   // s 7
      {8, 0, -3638, 0, 6819, 0xFFC06060, 1.0f},
      {34, 0, -3638, 0, 6819, 0xFFF80000, 1.0f},
      {13, 5, 0, 0, 6819, 0xFF00F8F8, 1.0f},
      {99, 1, 3638, 0, 6819, 0xFF00F800, 2.0f},
      {99, 0, -3638, 0, 6819, 0xFFF800F8, 2.0f},
      {4, 0, 4638, 9638, 3319, 0xFFF8F8F8, 1.0f},    // s 7: (s & 3) = 3
      {18, 2, -4638, 9638, 3319, 0xFFF8F8F8, 1.0f},  // s 9: (s & 3) = 1
      {4, 5, 3638, 0, 6819, 0xFF0000F8, 2.0f},       // s 12
      {4, 15, -3638, 0, 6819, 0xFFF80000, 2.0f},     // s 22: 2
      {4, 3, -3638, 0, 6819, 0xFFF8F8F8, 1.0f},      // s 10
      {4, 1, 3638, 0, 6819, 0xFFF8F8F8, 1.0f},       // s 8
  };
  for (const Case& c : cases) {
    Vehicle v = lampCar();
    v.model = c.model;
    v.lightPhase = 1;
    const Lamp l = v.roofLightSprite(c.counter);
    const std::string what = std::to_string(c.model) + " at " + std::to_string(c.counter);
    expectAt(l, c.x, c.y, c.z, what.c_str());
    EXPECT_EQ(l.colour, c.colour) << what;
    EXPECT_FLOAT_EQ(l.halfSize, c.half) << what;
  }

  // With the siren on, the lamps include the roof light at counter + offset.
  Vehicle v = lampCar();
  v.model = 6, v.lightPhase = 1, v.sirenOn = 1, v.lightTickOffset = 1;
  const auto got = lamps(v, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].colour, 0xFF0000F8u);
}

Collision flatGround() {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  c.ground = testkit::world_ground(1);
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

TEST(VehicleLamps, HeadlightPoolsLieOnTheGroundAhead) {
  Collision ground = flatGround();
  Vehicle v = lampCar();
  v.modelFlags = 0x100;

  EXPECT_TRUE(lamps(v, 0, false, &ground).empty());
  EXPECT_TRUE(lamps(v, 0, true, nullptr).empty());

  // Lamp 0.6104 above the ground; pool 0's bottom 1.2 below it: share
  // 0.6104 / 1.19995 = 0.50866, 1.52597 ahead; d = |(0, 1.52597, −0.36035)|
  // / 3 = 0.52264: half 3.5d + 1, alpha trunc(80 (1 − d)) = 38. Pool 1's
  // bottom one unit below: share 0.61035, d = 0.62206, alpha 30.
  auto got = lamps(v, 0, true, &ground);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].pos[0], 25 + 3000 / 4096.0f, 1e-4);
  EXPECT_NEAR(got[0].pos[1], 25 + 8000 / 4096.0f + 1.52597f, 1e-4);
  EXPECT_FLOAT_EQ(got[0].pos[2], 0.25f);
  EXPECT_NEAR(got[0].halfSize, 3.5f * 0.52264f + 1, 1e-4);
  EXPECT_EQ(got[0].colour, 0xA9F5FFu | 38u << 24);
  EXPECT_EQ(got[0].facing, Lamp::Flat);
  EXPECT_NEAR(got[1].pos[0], 25 + 11192 / 4096.0f, 1e-4);
  EXPECT_NEAR(got[1].pos[1], 25 + 8000 / 4096.0f + 1.83105f, 1e-4);
  EXPECT_EQ(got[1].colour, 0xA9F5FFu | 30u << 24);

  // Half a unit higher the ground is 1.11 below the lamp: pool 0 only.
  v.pos[2] = 2048;
  EXPECT_EQ(lamps(v, 0, true, &ground).size(), 1u);
  // 1.3 below: neither. Below the ground: neither.
  v.pos[2] = 2048 + 819;
  EXPECT_TRUE(lamps(v, 0, true, &ground).empty());
  v.pos[2] = -2500;
  EXPECT_TRUE(lamps(v, 0, true, &ground).empty());

  // A bike: one pool, half 2d + 2, alpha 120 (1 − d).
  Vehicle bike = lampCar(0, true);
  bike.modelFlags = 0x100;
  got = lamps(bike, 0, true, &ground);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].halfSize, 2 * 0.52264f + 2, 1e-4);
  EXPECT_EQ(got[0].colour, 0xA9F5FFu | 57u << 24);
}

}  // namespace
