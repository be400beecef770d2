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
