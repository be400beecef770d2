// The flamethrower: lighting, one target a tick, walls, the loop sound's
// flags and the drawn jet's bends.
#include "combat/flamethrower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "combat/fire.h"
#include "combat/weapons.h"
#include "fire_world.h"
#include "base/fixedpoint.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"
#include "vehicles/vehicle.h"

namespace {

using namespace firetest;

// The weapon type whose table record SetUp rewrites and which the fixture's weapon is built as.
constexpr int kFlamethrower = 16;

// Each test rewrites the weapon tables, then calls standAiming, which resets the one shared game.
// The fixture's weapon outlives standAiming calls within a test, so any flame state it holds
// carries over unless a test clears it.
class Flamethrower : public ::testing::Test {
 protected:
  // Starts from the sample tables and overrides two words of the flamethrower's record: word 7,
  // the range (10 units, 40960), and word 4, the damage. Weapons_Init must succeed before any
  // flamethrower call reads them.
  void SetUp() override {
    auto tables = testkit::WeaponTablesData::sample();
    tables.weaponRecords[kFlamethrower][7] = uint32_t(u(10));  // range
    tables.weaponRecords[kFlamethrower][4] = 25;               // damage
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(tables));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));
  }

  // The player at (10, 10) aiming along +y, unless a wall stands there.
  Game& standAiming(std::vector<testkit::WorldBox> boxes = {}) {
    // freshGame clears and returns the same TheGame object every time, so a second call in one
    // test drops the first call's peds, vehicles and walls.
    Game& game = freshGame(false, std::move(boxes));
    game.player.pos[0] = u(10);
    game.player.pos[1] = u(10);
    game.player.pos[2] = 0;
    aimAt(game, 0);
    weapon.ammo = 50;
    weapon.clip = 50;
    return game;
  }

  // 16-bit angles, 65536 to a turn: 0 gives (0, 4096), along +y; 16384 gives (4096, 0); 32768
  // gives (0, -4096).
  static void aimAt(Game& game, int angle) {
    game.player.aim[0] = int16_t(std::lround(4096 * std::sin(angle * M_PI / 32768)));
    game.player.aim[1] = int16_t(std::lround(4096 * std::cos(angle * M_PI / 32768)));
    game.player.aim[2] = 0;
  }

  // Fire, then Update, once per tick; the tests below count ammo, volume and flags after this
  // pairing.
  void fire(Game& game, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      FlameThrower_Fire(game, weapon);
      FlameThrower_Update(game, weapon);
    }
  }

  testkit::TempDir dir{"zoq-flame"};
  Weapon weapon{kFlamethrower};
};

// An identity orientation with only the half-length along y set, to 2 units.
Vehicle& addVehicle(Game& game, uint32_t id, double x, double y) {
  Vehicle v;
  v.id = id;
  v.pos[0] = u(x);
  v.pos[1] = u(y);
  v.orient[0] = v.orient[4] = v.orient[8] = 4096;
  v.halfExt[1] = u(2);
  game.vehicles.push_back(v);
  return game.vehicles.back();
}

TEST_F(Flamethrower, TheFirstTickOnlyLightsTheFlameAndHitsStartOnTheSecond) {
  Game& game = standAiming();
  addPed(game, 1, 10, 14);
  fire(game);
  EXPECT_FALSE(Fires_PedOnFire(game, 1));
  ASSERT_NE(weapon.flameEmitter.get(), nullptr);
  EXPECT_EQ(weapon.flameEmitter.get()->liveCount, 1u);
  EXPECT_EQ(weapon.ammo, 49);
  fire(game);
  EXPECT_TRUE(Fires_PedOnFire(game, 1));
  EXPECT_EQ(weapon.ammo, 48);
  // The expected volume reads as two rises of 16 and two falls of 8, one for each Fire and Update
  // call. The later Update test shows the fall of 8.
  EXPECT_EQ(weapon.flameVolume, 16 + 16 - 8 - 8);
}

TEST_F(Flamethrower, SetsOneTargetATickAndSkipsWhatAlreadyBurns) {
  Game& game = standAiming();
  addPed(game, 1, 10, 14);
  addPed(game, 2, 10.5, 16);
  // 4 units straight to the side is 90 degrees off the aim. Ped 4 is 11 units ahead, past the
  // 10-unit range.
  addPed(game, 3, 14, 10);  // beside the player: outside the cone
  addPed(game, 4, 10, 21);  // beyond the reach
  fire(game, 2);
  EXPECT_TRUE(Fires_PedOnFire(game, 1));
  EXPECT_FALSE(Fires_PedOnFire(game, 2));
  fire(game);
  EXPECT_TRUE(Fires_PedOnFire(game, 2));
  fire(game, 3);
  EXPECT_FALSE(Fires_PedOnFire(game, 3));
  EXPECT_FALSE(Fires_PedOnFire(game, 4));
}

TEST_F(Flamethrower, TheConeReachesAcrossTheAngleSeam) {
  // Aiming along -y, where the 16-bit angles wrap: a ped just left or just
  // right of the aim (8 degrees off, from the nozzle 1.5 units ahead) burns,
  // one 40 degrees off does not.
  struct Case {
    double x;
    bool burns;
  };
  for (const Case c : {Case{10.5, true}, Case{9.5, true}, Case{13.0, false}, Case{7.0, false}}) {
    SCOPED_TRACE(c.x);
    Game& game = standAiming();
    aimAt(game, 32768);
    // Aiming along -y, the nozzle is at y = 8.5, so the ped at y = 5 is 3.5 units ahead of it. An
    // offset of 0.5 gives atan(0.5/3.5), about 8 degrees. An offset of 3 gives about 40 degrees.
    addPed(game, 1, c.x, 5);
    fire(game, 2);
    EXPECT_EQ(Fires_PedOnFire(game, 1), c.burns);
  }
}

TEST_F(Flamethrower, IgnoresThePlayersOwnVehicleAndDamagesTheNext) {
  Game& game = standAiming();
  addVehicle(game, 7, 10, 13);
  addVehicle(game, 8, 10, 17);
  // Index 0 is vehicle 7, 3 units ahead. Vehicle 8 at 7 units is the first target the flame
  // counts.
  game.playerVehicle = 0;
  fire(game, 2);
  EXPECT_FALSE(Fires_VehicleOnFire(game, 7));
  EXPECT_TRUE(Fires_VehicleOnFire(game, 8));
  EXPECT_LT(game.vehicles[1].health, 255) << "the flame damages it";
}

TEST_F(Flamethrower, AWallAheadLimitsTheReach) {
  // A wall from y = 11 to 11.5, a ped behind it.
  Game& game = standAiming({{u(10), u(11.25), u(2), u(5), u(0.25), u(3), 0, 0}});
  addPed(game, 1, 10, 13);
  fire(game, 3);
  EXPECT_FALSE(Fires_PedOnFire(game, 1));
  EXPECT_TRUE(weapon.flameFlags & 0x80);
  // From 2 units up at y = 10 to the 0.2-unit sphere's contact at y = 11.
  EXPECT_GE(weapon.blockedLength, u(0.75) / 32);
  EXPECT_LE(weapon.blockedLength, u(1.05) / 32);

  // Without the wall the flame reaches the ped.
  Game& open = standAiming();
  addPed(open, 1, 10, 13);
  // Rebuilt because the first half left its emitter and the 0x80 blocked flag on the weapon.
  weapon = Weapon{kFlamethrower};
  weapon.ammo = weapon.clip = 50;
  fire(open, 2);
  EXPECT_TRUE(Fires_PedOnFire(open, 1));
  EXPECT_FALSE(weapon.flameFlags & 0x80);
}

// How far ahead of the player (units along +y) the flame of one shot gets
// before it dies.
double flameReach(Game& game, Weapon& weapon) {
  // One Fire call launches the flame. The emitter is then stepped on its own for up to 40 ticks.
  // Particle y is scaled by invScale and offset from the emitter origin, and is turned back into
  // units before the player's y of 10 is subtracted.
  FlameThrower_Fire(game, weapon);
  FlameEmitter& flames = *weapon.flameEmitter.get();
  double farthest = 0;
  for (int tick = 0; tick < 40 && flames.liveCount > 0; ++tick) {
    flames.process(0);
    for (const Particle& p : flames.particles)
      if (p.alive) farthest = std::max(farthest, (flames.origin[1] + double(p.y) * U / flames.invScale) / U);
  }
  return farthest - 10;
}

TEST_F(Flamethrower, ABlockedFlameStopsAtTheWall) {
  constexpr double kStep = 2457.0 / U;  // a flame moves 0.6 of the aim a tick
  for (double wall = 1; wall <= 12; wall += 0.5) {
    SCOPED_TRACE(wall);
    // The box is centred at wall + 0.25 with half-depth 0.25, so its near face sits exactly `wall`
    // units ahead of the player.
    Game& game = standAiming({{u(10), u(10 + wall + 0.25), u(2), u(5), u(0.25), u(3), 0, 0}});
    const double reach = flameReach(game, weapon);
    EXPECT_LE(reach, wall) << "never through it";
    // kStep is 2457/4096, about 0.6 units. The flame may stop up to one tick's move short, plus
    // 0.05 of slack.
    EXPECT_GE(reach, wall - kStep - 0.05) << "within a step of it";
  }
}

TEST_F(Flamethrower, WithoutAmmunitionTheWeaponClicksEmpty) {
  Game& game = standAiming();
  addPed(game, 1, 10, 14);
  weapon.ammo = 0;
  weapon.clip = 0;
  fire(game, 2);
  EXPECT_EQ(weapon.state, Weapon::kEmptyClick);
  // An empty weapon never creates the emitter.
  EXPECT_EQ(weapon.flameEmitter.get(), nullptr);
  EXPECT_FALSE(Fires_PedOnFire(game, 1));
}

TEST_F(Flamethrower, UpdateEndsTheFiredTickThenForgetsTheHeading) {
  Game& game = standAiming();
  weapon.flameFlags = 0x30;
  weapon.flameVolume = 12;
  FlameThrower_Update(game, weapon);
  // Each Update clears one of the two high flag bits (0x20 first, then 0x10) and takes 8 from the
  // volume, stopping at 0.
  EXPECT_EQ(weapon.flameFlags, 0x10);
  EXPECT_EQ(weapon.flameVolume, 4);
  FlameThrower_Update(game, weapon);
  EXPECT_EQ(weapon.flameFlags, 0x00);
  EXPECT_EQ(weapon.flameVolume, 0);
}

TEST_F(Flamethrower, ATurnOfMoreThanFiveDegreesBendsTheJetForFiveTicks) {
  struct Case {
    const char* name;
    int from, to;
    bool bends;
  };
  const Case cases[] = {
      {"a small turn", 0, 900, false},
      {"a turn of 5.5 degrees", 0, 1000, true},
      {"across the seam, however small", 32700, -32700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = standAiming();
    // Cleared because the fixture's weapon is reused across cases.
    weapon.flameFlags = 0;
    aimAt(game, c.from);
    // The first call records the starting heading. The low four flag bits then count the bend down
    // 4, 3, 2, 1, 0 over the following calls.
    FlameThrower_Jet(game, weapon);
    ASSERT_TRUE(weapon.jetValid);
    aimAt(game, c.to);
    std::vector<int> left;
    for (int i = 0; i < 6; ++i) {
      FlameThrower_Jet(game, weapon);
      left.push_back(weapon.flameFlags & 15);
    }
    const std::vector<int> bent = {4, 3, 2, 1, 0, 0}, straight(6, 0);
    EXPECT_EQ(left, c.bends ? bent : straight);
  }
}

TEST_F(Flamethrower, TheJetReachesFiveUnitsAheadAndIsThereOnlyOnFootWithAmmunition) {
  Game& game = standAiming();
  FlameThrower_Jet(game, weapon);
  ASSERT_TRUE(weapon.jetValid);
  // The tip (vertices 8 and 9) lies 5 units ahead of the nozzle, which is
  // 1.5 units ahead of the player and 2 units up.
  const float* v = weapon.jetVertices;
  // Three floats per vertex: v[24..26] is vertex 8 and v[27..29] is vertex 9. Their midpoint
  // should be at x = 10, y = 10 + 1.5 + 5 = 16.5, z = 2.
  EXPECT_NEAR((v[24] + v[27]) / 2, 10.0f, 0.01f);
  EXPECT_NEAR((v[25] + v[28]) / 2, 16.5f, 0.01f);
  EXPECT_FLOAT_EQ(v[26], 2.0f);
  EXPECT_NEAR(std::fabs(v[24] - v[27]), 2 * 3070 / 2048.0f, 0.01f) << "5 x 0.15 units each way at the tip";
  // v[6] and v[9] are the x of vertices 2 and 3, nearer the nozzle.
  EXPECT_LT(std::fabs(v[6] - v[9]), std::fabs(v[24] - v[27])) << "narrower next to the nozzle";

  weapon.ammo = 0;
  FlameThrower_Jet(game, weapon);
  EXPECT_FALSE(weapon.jetValid);
  weapon.ammo = 5;
  game.player.dead = 1;
  FlameThrower_Jet(game, weapon);
  EXPECT_FALSE(weapon.jetValid);
}

TEST(FlameEmitter, FlamesCoolRiseAndFade) {
  const int32_t origin[3] = {0, 0, 0}, dir[3] = {0, 4096, 0}, offset[3] = {0, u(1), 0}, none[3] = {};
  FlameEmitter flames(origin);
  flames.addParticle(dir, offset, 4096, false, none);
  Particle* p = nullptr;
  for (Particle& q : flames.particles)
    if (q.alive) p = &q;
  ASSERT_NE(p, nullptr);
  // A flame starts with a life of 50 and full 15-bit white. One process call takes 2 from its life
  // and 2, 4 and 6 from the 5-bit red, green and blue fields.
  EXPECT_EQ(p->life, 50);
  EXPECT_EQ(p->colour, 0x7FFF);
  const int16_t y0 = p->y;
  flames.process(0);
  EXPECT_EQ(p->life, 48);
  EXPECT_EQ(p->alpha, 11);
  EXPECT_EQ(p->colour, (31 - 2) | ((31 - 4) << 5) | ((31 - 6) << 10));
  EXPECT_GT(p->y, y0);
  int ticks = 1;
  // Capped at 100 ticks so that a flame which never dies fails the check instead of hanging the
  // test.
  while (flames.liveCount > 0 && ticks < 100) {
    flames.process(0);
    ++ticks;
  }
  EXPECT_LT(ticks, 40) << "a flame lives about 25 ticks";
}

}  // namespace
