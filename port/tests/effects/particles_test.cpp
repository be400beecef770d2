#include "effects/particles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Emitter, PoolAndScale) {
  const int pos[3] = {0, 0, 0};
  const Emitter e(pos, 0, 0x4000, 21, true);
  EXPECT_EQ(e.particles.size(), 1u);  // at least one slot
  EXPECT_EQ(e.invScale, (1 << 24) / 0x4000);
  const Emitter unscaled(pos, 15, 0, 21, true);
  EXPECT_EQ(unscaled.invScale, 0);
  EXPECT_EQ(unscaled.particles.size(), 15u);
}

// A move within 7 units on every axis is kept as a delta; a longer jump
// kills the particles.
TEST(Emitter, SetPosKeepsNearMovesAndDropsFarJumps) {
  const int pos[3] = {0, 0, 0};
  Emitter e(pos, 4, 0x4000, 1, true);
  e.particles[1].alive = 1;
  e.liveCount = 1;

  const int near[3] = {7 * 4096, -7 * 4096, 100};
  e.setPos(near);
  EXPECT_EQ(e.moveDelta[0], 7 * 4096);
  EXPECT_EQ(e.moveDelta[1], -7 * 4096);
  EXPECT_EQ(e.liveCount, 1u);
  EXPECT_EQ(e.origin[0], 7 * 4096);

  const int far[3] = {7 * 4096, -7 * 4096, 100 + 7 * 4096 + 1};
  e.setPos(far);
  EXPECT_EQ(e.liveCount, 0u);
  EXPECT_EQ(e.particles[1].alive, 0);
  EXPECT_EQ(e.moveDelta[0], 0);
  EXPECT_EQ(e.origin[2], 100 + 7 * 4096 + 1);
}

TEST(Particles, RemovedEmittersGoOnceTheirParticlesDied) {
  Particles registry;
  const int pos[3] = {0, 0, 0};
  BloodEmitter* blood = registry.add<BloodEmitter>(pos);
  Emitter* other = registry.append(std::make_unique<Emitter>(pos, 3, 0x4000, 1, true));
  other->liveCount = 2;

  registry.remove(other);
  registry.remove(nullptr);  // not registered: ignored
  EXPECT_TRUE(other->finished);
  const int focus[3] = {5, 6, 7};
  registry.update(10, 0, focus);
  EXPECT_TRUE(registry.contains(other));  // particles still alive
  EXPECT_EQ(other->tick, 10u);
  EXPECT_EQ(other->focus[2], 7);

  other->liveCount = 0;
  registry.update(11, 0, nullptr);
  EXPECT_FALSE(registry.contains(other));
  EXPECT_TRUE(registry.contains(blood));
  EXPECT_EQ(blood->focus[0], 0);  // no focus: the emitter's own origin
}

TEST(Particles, OneExplosionDebrisAtATime) {
  const int pos[3] = {0, 0, 0};
  ExplosionDebris* first = ExplosionDebris::create(pos, 8);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ExplosionDebris::create(pos, 8), nullptr);
  TheParticles().remove(first);
  TheParticles().update(1, 0, nullptr);
  EXPECT_NE(ExplosionDebris::create(pos, 8), nullptr);
}

TEST(Particles, WaterSplashesAreCounted) {
  const int pos[3] = {0, 0, 0};
  const int16_t dir[3] = {0, 0, 4096};
  const int before = WaterSplashEmitter::alive_count_;
  {
    WaterSplashEmitter a(pos, dir, 100, 0, false, 0);
    WaterSplashEmitter b(pos, dir, 100, 1, false, 0);
    EXPECT_EQ(WaterSplashEmitter::alive_count_, before + 2);
  }
  EXPECT_EQ(WaterSplashEmitter::alive_count_, before);
}

}  // namespace
