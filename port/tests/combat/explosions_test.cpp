#include "combat/explosions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ExplosionBlast, SizedByStrengthAndDamage) {
  const int pos[3] = {1, 2, 3};
  const struct {
    int16_t strength;
    int damage;
    int32_t vehicleRadius, pedRadius, vehicleDamage, pedDamage;
  } cases[] = {
      {4096, 50, 7 * 4096, 14 * 4096, 25 * 4096, 50 * 4096},
      {2048, 51, 7 * 2048, 14 * 2048, 25 * 2048, 51 * 2048},  // half damage rounds down
      {4096, -3, 7 * 4096, 14 * 4096, -2 * 4096, -3 * 4096},  // down, also below zero
      {-100, 50, 0, 0, 0, 0},                                 // a negative strength counts as 0
      {32767, 2000000000, 7 * 32767, 14 * 32767, INT32_MAX, INT32_MAX},  // stored clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    const ExplosionBlast b(pos, 4, c.strength, c.damage);
    EXPECT_EQ(b.vehicleRadius, c.vehicleRadius);
    EXPECT_EQ(b.pedRadius, c.pedRadius);
    EXPECT_EQ(b.vehicleDamage, c.vehicleDamage);
    EXPECT_EQ(b.pedDamage, c.pedDamage);
    EXPECT_EQ(b.fireRadius, 0);
    EXPECT_EQ(b.kind, 4u);
    EXPECT_EQ(b.centre[2], 3);
  }
}

}  // namespace

namespace {

constexpr int32_t U = 4096;

TEST(ExplosionBlast, FalloffFallsLinearlyInTheSquaredDistance) {
  const struct {
    int64_t d2;
    int radius;
    int factor;
  } cases[] = {
      {0, 10 * U, 4096},
      {int64_t{10 * U} * (10 * U), 10 * U, 96},  // not quite 0 at the radius
      {int64_t{14 * U} * (14 * U), 14 * U, 176},
      {int64_t{5 * U} * (5 * U), 7 * U, 2021},
      {int64_t{6 * U} * (6 * U), 7 * U, 1108},
      {int64_t{U / 2} * (U / 2), 1000, 3072},  // a radius under one unit counts as one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d2);
    EXPECT_EQ(ExplosionBlast::falloff(c.d2, c.radius), c.factor);
  }
  const int centre[3] = {0, 0, 0};
  const ExplosionBlast grenade(centre, 0, int16_t{4096}, 100);
  EXPECT_EQ(grenade.force(0), 4096 * 320);
  const int far[3] = {3000 * U, 2000 * U, 100 * U};
  EXPECT_EQ(ExplosionBlast::distanceSquared(far, centre), int64_t{3000 * U} * (3000 * U) +
                                                               int64_t{2000 * U} * (2000 * U) +
                                                               int64_t{100 * U} * (100 * U));
}

// Grenade (size 1.0, weapon damage 100): effect radius 14 units, damage
// radius 7; the player is reached within 8.4 units and takes a quarter.
TEST(ExplosionBlast, PedHitReachAndDamage) {
  const int centre[3] = {0, 0, 0};
  const struct {
    const char* what;
    int kind;
    int damage;
    int32_t x;
    bool player;
    bool hit;
    int dealt;
  } cases[] = {
      {"ped at the centre", 0, 100, 0, false, true, 100},
      {"player at the centre", 0, 100, 0, true, true, 25},
      {"ped at 5 units", 0, 100, 5 * U, false, true, 49},
      {"player at 5 units", 0, 100, 5 * U, true, true, 12},
      {"ped at 12 units reacts unhurt", 0, 100, 12 * U, false, true, 0},
      {"ped at 15 units", 0, 100, 15 * U, false, false, 0},
      {"player at 8 units reacts unhurt", 0, 100, 8 * U, true, true, 0},
      {"player at 10 units", 0, 100, 10 * U, true, false, 0},
      {"a weak weapon still hurts the player by 1", 3, 4, 0, true, true, 1},
      {"a wreck's blast is not quartered", 4, 100, 0, true, true, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ExplosionBlast blast(centre, c.kind, int16_t{4096}, c.damage);
    const int pos[3] = {c.x, 0, 0};
    int dealt = -1;
    EXPECT_EQ(blast.pedHit(pos, c.player, dealt), c.hit);
    EXPECT_EQ(dealt, c.dealt);
  }
  const ExplosionBlast none(centre, 0, int16_t{-4096}, 100);
  int dealt = -1;
  EXPECT_FALSE(none.pedHit(centre, false, dealt));
  EXPECT_EQ(dealt, 0);
}

// The cell range is rejected before any distance: a size-1 blast covers
// 13 units, so a body 13.5 units away across a cell border is not reached
// while one as far the other way is.
TEST(ExplosionBlast, CellRangeRejectsBeforeTheDistance) {
  const int centre[3] = {36 * U + 3 * U / 4, 25 * U, 0};  // cell (70, 50) spans x 0..50
  const ExplosionBlast blast(centre, 0, int16_t{4096}, 100);
  EXPECT_EQ(blast.cellMin[0], 70);
  EXPECT_EQ(blast.cellMax[0], 70);
  const int across[3] = {centre[0] + 13 * U + U / 2, centre[1], 0};
  const int inside[3] = {centre[0] - 13 * U - U / 2, centre[1], 0};
  int dealt = -1;
  EXPECT_FALSE(blast.includesCell(across));
  EXPECT_FALSE(blast.pedHit(across, false, dealt));
  EXPECT_TRUE(blast.pedHit(inside, false, dealt));
  EXPECT_EQ(dealt, 0);

  // The explicit set covers the larger radius plus 6 units: 28 units here,
  // past the border at x = 0 that 15 + 6 would not reach.
  const int origin[3] = {22 * U, 25 * U, 0};
  const ExplosionBlast big(origin, 6, 15 * U, 22 * U, 0, 0);
  const int edge[3] = {-U, 25 * U, 0};
  const int past[3] = {101 * U, 25 * U, 0};
  EXPECT_TRUE(big.includesCell(edge));
  EXPECT_FALSE(big.includesCell(past));
}

// Rocket with weapon damage 100: vehicle damage 50 at the centre, scaled by
// 1.25 for other vehicles and 0.5 for the player's, except in wreck blasts.
TEST(ExplosionBlast, VehicleDamageByDistanceKindAndOwner) {
  const int centre[3] = {0, 0, 0};
  const struct {
    int kind;
    int distance;
    bool player;
    int damage;
  } cases[] = {
      {3, 0, false, 62},     {3, 0, true, 25},      {4, 0, true, 62},       {6, 0, true, 62},
      {3, 8 * U, false, 16},  // measured from the bounding sphere: 6 units
      {3, 8 * U, true, 6},      {3, 9 * U, false, 0},  {3, 9 * U + U / 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.distance << " " << c.player);
    const ExplosionBlast blast(centre, c.kind, int16_t{4096}, 100);
    EXPECT_EQ(blast.vehicleDamageAt(c.distance, 2 * U, c.player), c.damage);
  }
  const ExplosionBlast hotDog(centre, 11, 0, 7 * U, 0, 0);
  EXPECT_EQ(hotDog.vehicleDamageAt(0, 2 * U, false), 0);
}

}  // namespace
