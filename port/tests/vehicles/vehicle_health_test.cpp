// Vehicle health: damage and its floor for the player's car, the burn-down
// from health 30 to death and the burning wreck, repair and replicated
// health.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "effects/particles.h"
#include "vehicles/vehicle.h"

namespace {

using drivetest::DrivingTest;
using drivetest::U;

// Each test starts and ends with no particle emitters, so emitters made in one test cannot leak
// into the next. `live` checks that the particle system still holds the pointer before it reads
// `finished`, so an emitter that was removed is never dereferenced.
class HealthTest : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    TheParticles().emitters.clear();
  }
  void TearDown() override {
    TheParticles().emitters.clear();
    DrivingTest::TearDown();
  }
  static bool live(const Emitter* e) { return e && TheParticles().contains(e) && !e->finished; }
};

TEST_F(HealthTest, DamageKillsAnAiCarButLeavesThePlayersAtThirty) {
  struct Case {
    const char* name;
    int health;
    bool player;
    int amount;
    int health2;
    bool dead;
    int timer;
  };
  // From the cases: an AI car loses the full amount and dies at exactly zero. A player's car stops
  // at 30, and below 30 it takes no further damage. The light hit from 255 sets `smokeTimer` to
  // 480 and death sets it to 720; every other case leaves the starting 100.
  const Case cases[] = {
      {"light hit", 255, false, 40, 215, false, 480},
      {"ai, exactly its health", 100, false, 100, 0, true, 720},
      {"player, exactly its health", 100, true, 100, 30, false, 100},
      {"player, below thirty", 50, true, 25, 30, false, 100},
      {"ai, below thirty", 50, false, 25, 25, false, 100},
      {"nothing for zero", 100, false, 0, 100, false, 100},
      {"nothing for less", 100, false, -5, 100, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = saloon();
    v.health = uint8_t(c.health);
    v.playerDriven = c.player;
    v.smokeTimer = 100;
    v.damage(c.amount);
    EXPECT_EQ(v.health, c.health2);
    EXPECT_EQ(v.dead, c.dead);
    EXPECT_EQ(v.smokeTimer, c.timer);
  }
  // A wreck takes no more damage.
  Vehicle v = saloon();
  // Health is raised again after `setDead`, so the dead flag, not a zero health, is what makes
  // `damage` ignore the hit.
  v.health = 0;
  v.setDead();
  v.health = 7;
  v.damage(5);
  EXPECT_EQ(v.health, 7);
}

TEST_F(HealthTest, AHitFromAVehicleIsRecordedOnlyWithComputedDamage) {
  // invMass 2^18 makes q the sum of the squared (f × 5 >> 9) terms.
  struct Case {
    const char* name;
    int fx;
    int hitDamageBefore;
    bool recorded;
    int hitDamage;
    int health;
  };
  // With `invMass` 2^18, fx 6554 gives 6554 × 5 >> 9 = 64 and q = 4096, which is no hit. fx 6656
  // gives 65 and q = 4225, which is a hit with damage 0. fx 13108 gives 128 and q = 16384, which
  // is damage 3. The last case still loses 3 health but does not overwrite the larger earlier
  // `hitDamage`.
  const Case cases[] = {
      {"q 4096: no damage, no hit", 6554, 0, false, 0, 255},
      {"q 4225: damage 0, a hit", 6656, 0, true, 0, 255},
      {"q 16384: damage 3", 13108, 0, true, 3, 252},
      {"damage 3 below an earlier 5", 13108, 5, false, 5, 252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle v = saloon();
    v.invMass = 1 << 18;
    v.health = 255;
    v.hitDamage = c.hitDamageBefore;
    Vehicle other = saloon();
    other.id = 42;
    const int f[3] = {c.fx, 0, 0};
    v.onCollision(f, &other);
    EXPECT_EQ(v.hitByVehicle, c.recorded ? 1 : 0);
    EXPECT_EQ(v.hitByVehicleId, c.recorded ? 42u : 0u);
    EXPECT_EQ(v.hitDamage, c.hitDamage);
    EXPECT_EQ(v.health, c.health);
  }
}

TEST_F(HealthTest, SmokesBelow190AndDarkensWithDamage) {
  Vehicle v = saloon();
  // At full health `processDamage` starts no smoke.
  v.processDamage(0, true);
  EXPECT_EQ(v.smokeEmitter, nullptr);
  // Health falls through the list on the same vehicle. The shade is 0 from 189 to 130, 1 from 129
  // to 80, 2 from 79 to 31 and 3 at 30. Fire starts only at 30 and below.
  const std::pair<int, int> shades[] = {{189, 0}, {130, 0}, {129, 1}, {80, 1}, {79, 2}, {31, 2}, {30, 3}};
  for (auto [health, shade] : shades) {
    v.health = uint8_t(health);
    v.processDamage(8, true);
    EXPECT_TRUE(live(v.smokeEmitter)) << health;
    EXPECT_EQ(v.smokeLife, 0xFFFF);
    EXPECT_EQ(v.smokeKind, shade) << health;
    EXPECT_EQ(live(v.fireEmitter), health <= 30) << health;
  }
  // 3/4 of the half length ahead and one unit up.
  EXPECT_EQ(v.smokeOffset[1], (3 * v.halfExt[1]) >> 2);
  EXPECT_EQ(v.smokeOffset[2], U);
  const Emitter* smoke = v.smokeEmitter;
  // `repair` finishes the smoke emitter and clears the pointer. The particle system still holds
  // the emitter, so `smoke` can be read afterwards.
  v.repair();
  EXPECT_EQ(v.smokeEmitter, nullptr);
  EXPECT_TRUE(smoke->finished);
}

TEST_F(HealthTest, BurnsDownFromThirtyThenTheWreckBurns) {
  Vehicle v = saloon();
  // From 255, damage 225 lands exactly on 30 and sets the burn timer to 480.
  v.damage(225);
  ASSERT_EQ(v.health, 30);
  ASSERT_EQ(v.smokeTimer, 480);
  int diedAt = 0, fireTicks = 0, lastFire = 0;
  // The fire lives from tick 1 to tick 239. At tick 240 there is no fire and the car is not yet
  // dead; it dies at tick 241, when the wreck's fire starts and lasts to tick 600.
  for (int t = 1; t <= 700; ++t) {
    v.processDamage(unsigned(t), true);
    if (v.dead && !diedAt) diedAt = t;
    if (live(v.fireEmitter)) {
      ++fireTicks;
      lastFire = t;
    }
    if (t < 240) {
      ASSERT_TRUE(live(v.fireEmitter)) << t;
    }
    if (t == 240) {
      EXPECT_EQ(v.fireEmitter, nullptr);
      EXPECT_FALSE(v.dead);
    }
  }
  EXPECT_EQ(diedAt, 241);
  EXPECT_EQ(v.health, 0);
  EXPECT_EQ(v.colour, 25);
  // The wreck takes colour 25, is marked to explode and is switched to physics.
  EXPECT_EQ(v.explodePending, 1);
  EXPECT_EQ(v.physics, 1);
  // 239 ticks alive, then the wreck's 360 from tick 241.
  EXPECT_EQ(fireTicks, 239 + 360);
  EXPECT_EQ(lastFire, 600);
  // The wreck's smoke lives as long as its fire.
  EXPECT_EQ(v.smokeEmitter, nullptr);
  EXPECT_FALSE(v.repair());
  EXPECT_EQ(v.health, 0);
}

TEST_F(HealthTest, TimerDoesNotRunWithoutBurn) {
  Vehicle v = saloon();
  v.damage(225);
  // With the burn flag off, 600 ticks leave the timer at 480 and the fire alight.
  for (int t = 1; t <= 600; ++t) v.processDamage(unsigned(t), false);
  EXPECT_FALSE(v.dead);
  EXPECT_EQ(v.smokeTimer, 480);
  EXPECT_TRUE(live(v.fireEmitter));
}

TEST_F(HealthTest, DeathReplacesTheEmittersAndTurnsTheCarOff) {
  Vehicle v = saloon();
  v.health = 100;
  v.processDamage(0, true);
  const Emitter* oldSmoke = v.smokeEmitter;
  v.engineOn = 1;
  v.lightBits = 7;
  // `setDead` finishes the old smoke and starts wreck smoke and fire. It cuts `lightBits` from 7
  // to 2 and turns the engine off.
  v.setDead();
  EXPECT_TRUE(oldSmoke->finished);
  EXPECT_TRUE(live(v.smokeEmitter));
  EXPECT_TRUE(live(v.fireEmitter));
  EXPECT_EQ(v.smokeLife, 720);
  EXPECT_EQ(v.smokeKind, 3);
  EXPECT_EQ(v.smokeOffset[2], 1024);
  EXPECT_EQ(v.lightBits, 2);
  EXPECT_EQ(v.engineOn, 0);
  // Only once.
  const Emitter* smoke = v.smokeEmitter;
  // A second `setDead` keeps the same emitter, so death's effects run only once.
  v.setDead();
  EXPECT_EQ(v.smokeEmitter, smoke);
}

TEST_F(HealthTest, RepairRestoresPanelsDoorsAndTyres) {
  Vehicle v = saloon();
  v.health = 40;
  v.debris[2].detached = 1;
  v.debris[2].quat[0] = 99;
  v.doors[1] = {300, 5, 0};
  v.hatch = {100, 0, 1};
  v.openDoors = 3;
  v.tyres[1].burst = 1;
  v.flapping = 5;
  // `repair` reattaches debris with a quaternion whose fourth element is 4096 and whose first is
  // cleared, closes doors and hatch, and resets tyres and flapping.
  EXPECT_TRUE(v.repair());
  EXPECT_EQ(v.health, 255);
  EXPECT_EQ(v.smokeTimer, 480);
  EXPECT_EQ(v.debris[2].detached, 0);
  EXPECT_EQ(v.debris[2].quat[3], 4096);
  EXPECT_EQ(v.debris[2].quat[0], 0);
  EXPECT_EQ(v.doors[1].angle, 0);
  EXPECT_EQ(v.hatch.state, 0);
  EXPECT_EQ(v.openDoors, 0);
  EXPECT_EQ(v.tyres[1].burst, 0);
  EXPECT_EQ(v.flapping, 0);
}

TEST_F(HealthTest, ReplicatedHealth) {
  Vehicle v = saloon();
  // Health −20 clamps to 0 and kills the car.
  v.setReplicatedHealth(-20, false);
  EXPECT_EQ(v.health, 0);
  EXPECT_TRUE(v.dead);
  EXPECT_EQ(v.explodePending, 0);  // the owning game explodes it
  EXPECT_TRUE(live(v.fireEmitter));

  const Emitter* fire = v.fireEmitter;
  // Health 300 clamps to 255 and revives the car, finishing its fire and restoring the 480 timer.
  v.setReplicatedHealth(300, false);
  EXPECT_EQ(v.health, 255);
  EXPECT_FALSE(v.dead);
  EXPECT_TRUE(fire->finished);
  EXPECT_EQ(v.fireEmitter, nullptr);
  EXPECT_EQ(v.smokeTimer, 480);

  // With the flag set the car is dead even at health 120, so the flag, not the value, decides
  // death.
  v.setReplicatedHealth(120, true);
  EXPECT_TRUE(v.dead);
  EXPECT_EQ(v.health, 120);
}

TEST_F(HealthTest, SoundState) {
  Vehicle v = saloon();
  v.tyres[0].skidding = 1;
  v.tyres[1].onGround = 0;
  v.tyres[1].burst = 1;
  v.rpm = 123 * U;
  v.gear = -1;
  // `drive` reads 1 even with the brake bit also set. `reverse` follows gear −1, and the
  // `static_assert` pins the struct at 32 bytes.
  v.driveFlags = Vehicle::kDriveOn | Vehicle::kDriveBrake;
  v.accel[2] = -7;
  const Vehicle::SoundState s = v.soundState();
  EXPECT_EQ(s.frontSkidding, 1);
  EXPECT_EQ(s.rearSkidding, 0);
  EXPECT_EQ(s.frontOnGround, 1);
  EXPECT_EQ(s.rearOnGround, 0);
  EXPECT_EQ(s.tyreBurst, 1);
  EXPECT_EQ(s.rpm, 123 * U);
  EXPECT_EQ(s.maxRpm, v.maxRpm);
  EXPECT_EQ(s.drive, 1);
  EXPECT_EQ(s.reverse, 1);
  EXPECT_EQ(s.accel[2], -7);
  static_assert(sizeof(Vehicle::SoundState) == 32);
}

}  // namespace
