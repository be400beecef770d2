// Projectiles: the throw solver, launches and keys, flight with bounces,
// water and fuses, the explosions they leave, mines and taser cartridges.
#include "combat/projectiles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat_game.h"
#include "testkit/prop_yard.h"
#include "testkit/world_bin_writer.h"

namespace {

using namespace combattest;
using Projectile = Projectiles::Projectile;

// Cell (70, 50) spans x and y 0..50 units: solid ground at height 0, open
// water west of x = 12.5, a wall across x = 39..41.
Collision street() {
  testkit::WorldCell c;
  c.cx = 70;
  c.cy = 50;
  auto ground = testkit::world_ground(1);
  for (int gx = 0; gx < 10; ++gx)
    for (int gy = 0; gy < 40; ++gy) testkit::world_ground_set(ground, gx, gy, 2);
  c.ground = ground;
  c.boxes.push_back({40 * U, 25 * U, 5 * U, U, 20 * U, 5 * U, 0, 0});
  Collision w;
  w.data = testkit::world_bin({c}, 14000);
  return w;
}

class Projectiles_ : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadWeapons());
    game_ = &freshGame({25 * U, 25 * U, 0});
    game_->collision = street();
  }
  void TearDown() override { freshGame(); }

  Game& game() { return *game_; }
  // A projectile placed by hand, as a launch would leave it.
  Projectile& place(uint32_t type, std::array<int32_t, 3> at, std::array<int32_t, 3> velocity) {
    const int32_t still[3] = {0, 0, 0};
    uint32_t key = 0;
    if (type == 19) {
      key = game().projectiles.fireTazer(game(), at.data(), still);
    } else {
      key = game().projectiles.fireTazer(game(), at.data(), still);
      game().projectiles.find(key)->type = type;
      game().projectiles.find(key)->timer = 90;
      game().projectiles.find(key)->collide = Projectiles::kCollideVehicles;
    }
    Projectile& p = *game().projectiles.find(key);
    std::copy(velocity.begin(), velocity.end(), p.velocity);
    return p;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) game().projectiles.process(game());
  }

 private:
  Game* game_ = nullptr;
};

// The steep solution for a range of 14 × w/4096 units, worked through the
// integer steps by hand (w = 32 × charge).
TEST(ThrowSolver, ElevationAndSpeedForEachStrength) {
  const struct {
    int w;
    int32_t speed;
    int32_t elevation;
  } cases[] = {
      {0, 406140, 16384},  // straight up
      {32, 405500, 16367},  {1024, 385660, 15778}, {2048, 365180, 15019},
      {3200, 342140, 13887}, {4096, 324220, 12647},  // 69.5 degrees
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(Projectiles::throwSpeed(c.w), c.speed);
    EXPECT_EQ(Projectiles::throwElevation(c.w), c.elevation);
  }
}

TEST_F(Projectiles_, ThrowsLaunchFromChestHeightAlongTheAim) {
  const struct {
    int type;
    int charge;
    int32_t perTick[3];
  } cases[] = {
      {20, 128, {0, 3774, 10079}}, {20, 200, {0, 3774, 10079}},  // charge clamped to 128
      {20, 0, {0, 0, 13485}},      {20, -5, {0, 0, 13485}},
      {21, 128, {0, 1887, 5039}},  // the molotov flies at half speed
      {22, 64, {0, 1580, 12018}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.charge);
    game().projectiles = Projectiles{};
    game().player.aim[0] = 0;
    game().player.aim[1] = 4096;
    game().projectiles.throwGrenade(game(), c.type, c.charge);
    ASSERT_EQ(game().projectiles.items.size(), 1u);
    const Projectile& p = game().projectiles.items[0];
    EXPECT_EQ(p.type, uint32_t(c.type));
    EXPECT_EQ(p.position[2], 2 * U);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.velocity[i], 30 * c.perTick[i]) << i;
    EXPECT_EQ(p.timer, 90);
    EXPECT_EQ(p.radius, U / 2);
    EXPECT_EQ(p.collide, Projectiles::kCollideVehicles);
  }
}

TEST_F(Projectiles_, KeysAreConsecutiveFromOneAndKeyZeroFindsNothing) {
  Projectiles& all = game().projectiles;
  const int32_t from[3] = {25 * U, 25 * U, 2 * U};
  const int32_t v[3] = {100, 0, 0};
  EXPECT_EQ(all.fireTazer(game(), from, v), 1u);
  EXPECT_EQ(all.fireTazer(game(), from, v), 2u);
  EXPECT_EQ(all.find(0), nullptr);
  ASSERT_NE(all.find(2), nullptr);
  EXPECT_EQ(all.find(2)->velocity[0], 3000);
  EXPECT_EQ(all.find(2)->direction[0], 4096);  // normalised above 40
  EXPECT_EQ(all.find(2)->timer, 300);
  all.expire(2);
  ticks(1);
  EXPECT_EQ(all.find(2), nullptr);
  EXPECT_NE(all.find(1), nullptr);
}

TEST_F(Projectiles_, AGrenadeBouncingOffAWallKeepsHalfItsSpeed) {
  Projectile& g = place(20, {37 * U, 25 * U, 3 * U}, {60 * U, 0, 0});
  const uint32_t key = g.key;
  for (int i = 0; i < 10 && game().projectiles.find(key)->velocity[0] > 0; ++i) ticks(1);
  const Projectile* after = game().projectiles.find(key);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->velocity[0], -30 * U) << "reflected and halved";
  EXPECT_LE(after->position[0], 39 * U - U / 2);
}

TEST_F(Projectiles_, AGrenadeInTheSeaSinksSlowlyAndNeverExplodes) {
  Projectile& g = place(20, {6 * U, 25 * U, -U}, {8 * U, 0, -20 * U});
  const uint32_t key = g.key;
  for (int i = 0; i < 20 && !game().projectiles.find(key)->inWater; ++i) ticks(1);
  const Projectile* wet = game().projectiles.find(key);
  ASSERT_NE(wet, nullptr);
  ASSERT_TRUE(wet->inWater);
  const int32_t vz = wet->velocity[2];
  ticks(1);
  EXPECT_LE(std::abs(game().projectiles.find(key)->velocity[2]), std::abs(vz)) << "no more gravity";
  ticks(45);
  EXPECT_EQ(game().projectiles.find(key), nullptr);
  EXPECT_TRUE(game().explosions.empty());
}

TEST_F(Projectiles_, AMolotovBurstsIntoFireAboveTheGroundOrPlainlyOnACar) {
  // On the ground: the burst (kind 2) 1 unit above where it came to rest.
  place(21, {25 * U, 25 * U, U}, {0, 0, -30 * U});
  ticks(3);
  ASSERT_EQ(game().explosions.size(), 1u);
  EXPECT_EQ(game().explosions[0].kind, 2);
  EXPECT_EQ(game().explosions[0].pos[2], U / 2 + U);
  EXPECT_TRUE(game().projectiles.items.empty());

  // On a car: a plain blast (kind 0), no fire.
  game().explosions.clear();
  addCar(game(), {25 * U, 20 * U, 0});
  place(21, {25 * U, 20 * U, U}, {0, 0, 0});
  ticks(2);
  ASSERT_EQ(game().explosions.size(), 1u);
  EXPECT_EQ(game().explosions[0].kind, 0);

  // In the sea: gone on its next tick without a blast.
  game().explosions.clear();
  place(21, {6 * U, 25 * U, -U}, {0, 0, -30 * U});
  ticks(4);
  EXPECT_TRUE(game().projectiles.items.empty());
  EXPECT_TRUE(game().explosions.empty());
}

TEST_F(Projectiles_, ARocketFiredIntoAWallExplodesInTheLaunchTick) {
  game().player.pos[0] = 38 * U;
  game().player.aim[0] = 4096;
  game().player.aim[1] = 0;
  game().projectiles.fireRocket(game());
  ASSERT_EQ(game().projectiles.items.size(), 1u);
  EXPECT_TRUE(game().projectiles.items[0].dead);
  ASSERT_EQ(game().explosions.size(), 1u);
  EXPECT_EQ(game().explosions[0].kind, 3);

  // In the open it flies at 180 units/s.
  game().explosions.clear();
  game().projectiles = Projectiles{};
  game().player.pos[0] = 20 * U;
  game().projectiles.fireRocket(game());
  const Projectile& rocket = game().projectiles.items.at(0);
  EXPECT_FALSE(rocket.dead);
  EXPECT_EQ(rocket.velocity[0], 180 * U);
  EXPECT_EQ(rocket.position[0], 20 * U + 3 * U / 2);
  EXPECT_EQ(rocket.radius, 6792);
}

TEST_F(Projectiles_, AMineArmsOnlyOnceThePlayerLeftOrDied) {
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "dies" : "walks off");
    Game& g = freshGame({25 * U, 25 * U, 0});
    g.collision = street();
    g.projectiles.dropMine(g);
    ticks(30);
    EXPECT_TRUE(g.projectiles.mineWaiting());
    EXPECT_EQ(g.projectiles.items[0].collide, 0u);
    if (dies)
      g.player.dead = 1;
    else
      g.player.pos[0] += 11 * U;
    ticks(1);
    EXPECT_EQ(g.projectiles.items[0].timer, 298) << "held one more tick";
    ticks(1);
    EXPECT_FALSE(g.projectiles.mineWaiting());
    EXPECT_EQ(g.projectiles.items[0].timer, 296);
    EXPECT_EQ(g.projectiles.items[0].collide, Projectiles::kCollideBodies | Projectiles::kCollideVehicles);
    if (dies) {
      ticks(147);
      EXPECT_EQ(g.projectiles.items.size(), 1u);
      ticks(1);
      EXPECT_TRUE(g.projectiles.items.empty()) << "the fuse runs out 148 ticks after arming";
    } else {
      g.player.pos[0] -= 11 * U;  // walks back onto it
      ticks(1);
      EXPECT_TRUE(g.projectiles.items.empty());
    }
    ASSERT_EQ(g.explosions.size(), 1u);
    EXPECT_EQ(g.explosions[0].kind, 1);
  }
}

TEST_F(Projectiles_, ATaserCartridgeHitsOnePedThenFliesBackAt64UnitsASecond) {
  addPed(game(), 1, {30 * U, 25 * U, 0});
  addPed(game(), 2, {30 * U, 25 * U, 0});
  const int32_t from[3] = {25 * U, 25 * U, U};
  const int32_t perTick[3] = {U / 2, 0, 0};
  const uint32_t key = game().projectiles.fireTazer(game(), from, perTick);
  for (int i = 0; i < 20 && !game().projectiles.find(key)->retracting; ++i) ticks(1);
  const Projectile* back = game().projectiles.find(key);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->retracting);
  EXPECT_LT(back->velocity[0], 0);
  const double speed = std::sqrt(double(back->velocity[0]) * back->velocity[0] +
                                 double(back->velocity[1]) * back->velocity[1] +
                                 double(back->velocity[2]) * back->velocity[2]);
  EXPECT_NEAR(speed, 64.0 * U, 64.0 * 2);
  for (int i = 0; i < 30 && game().projectiles.find(key); ++i) ticks(1);
  EXPECT_EQ(game().projectiles.find(key), nullptr) << "reeled in";
}

TEST_F(Projectiles_, ATaserCartridgeRetractsBeyondItsRange) {
  const int32_t from[3] = {25 * U, 25 * U, U};
  const int32_t perTick[3] = {0, U / 2, 0};  // along y, nothing in the way
  const uint32_t key = game().projectiles.fireTazer(game(), from, perTick);
  // The reach is 1.154 × 20 units (94600); the cartridge moves 2040 a tick
  // and is measured before the tick's move, from the player's feet one unit
  // below: beyond the reach after 47 moves, so in the 48th tick.
  ticks(47);
  EXPECT_FALSE(game().projectiles.find(key)->retracting);
  ticks(1);
  EXPECT_TRUE(game().projectiles.find(key)->retracting);
}

// The swept sphere (radius 0.5) against each kind of shape of the prop
// yard and its ground: the contact, the normal from it to the sphere, and
// the water flag only for open water under the ground.
TEST(SphereStatics, FindsTheFirstContactOfEveryShapeKind) {
  using testkit::prop_yard::at;
  Collision yard;
  yard.data = testkit::prop_yard::world();
  const struct {
    const char* what;
    std::array<int32_t, 3> from, to;
    bool hit;
    int32_t contactAxis;  // the axis the contact is checked on
    int32_t contact;
    std::array<int32_t, 3> normal;
    bool water;
  } cases[] = {
      {"crate top", at(10, 10, 5), at(10, 10, 0), true, 2, 2 * U, {0, 0, 4096}, false},
      {"bollard side", at(20, 10, 1), at(30, 10, 1), true, 0, 23 * U + U / 2, {-4096, 0, 0}, false},
      {"triangle floor", at(25, 25, 4), at(25, 25, 0), true, 2, U, {0, 0, 4096}, false},
      {"triangle wall", at(32, 25, 2), at(38, 25, 2), true, 0, 35 * U, {-4096, 0, 0}, false},
      {"solid ground", at(5, 40, 3), at(5, 40, -3), true, 2, 0, {0, 0, 4096}, false},
      {"open water", at(45, 25, 3), at(45, 25, -6), true, 0, 45 * U, {0, 0, 4096}, true},
      {"open air", at(5, 40, 10), at(6, 41, 9), false, 0, 0, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t hit[3] = {}, normal[3] = {};
    bool water = true;
    EXPECT_EQ(Projectiles::sphereStatics(yard, c.from.data(), c.to.data(), U / 2, hit, normal, water), c.hit);
    EXPECT_EQ(water, c.water);
    if (!c.hit) continue;
    EXPECT_NEAR(hit[c.contactAxis], c.contact, 16);  // t has 4096 steps over the sweep
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(normal[i], c.normal[i], 8) << i;
  }
}

}  // namespace
