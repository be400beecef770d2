// The taser in small scenes: the player stands at the origin with the taser
// drawn; a ped stands 5 units ahead.
#include "combat/taser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"

namespace {

// Tests the taser's state machine against a weapon table written fresh for each test, with the
// taser's damage in field 4 and its range in field 7. Tazer_Fire moves the weapon from idle to
// flying. Tazer_CartridgeHitPed hooks a ped, and the next held Tazer_Update makes the wire live.
// Later held updates give a shock each cycle until release, a spent charge, distance or a vanished
// ped returns the weapon to idle. Tazer_Wire turns a live hook into wire ends and a jittered arc
// and spends charge; the fixture fills in the scene and the hook() and untilNextShock() helpers
// drive that order.
constexpr int32_t kUnit = 4096;
constexpr int kDamage = 2;
constexpr int kRange = 12;       // units
constexpr int kNoSpritesCycle = 15;  // ticks between shocks without ped sprites

class Taser : public ::testing::Test {
 protected:
  // Also rerun between table cases. It reloads the tables, empties the scene, draws the taser in
  // slot 2 and adds a fresh ped 5 units ahead, rewriting weapon_tables.bin in this fixture's temp
  // dir.
  void SetUp() override {
    testkit::WeaponTablesData d;
    for (auto& r : d.weaponRecords) r[11] = 7;
    auto& taser = d.weaponRecords[kWeaponTaser];
    taser[4] = kDamage;
    taser[7] = uint32_t(kRange * kUnit);
    taser[11] = 2;
    d.weaponShared = {1, 2, 3};
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));

    game.peds.peds.clear();
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player = Player();
    game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
    game.targeting.reset();
    game.weapons.reset();
    game.weapons.create(2, kWeaponTaser, 10);
    game.weapons.currentSlot = 2;
    ASSERT_NE(weapon(), nullptr);
    // nextKey is not reset, so pedKey moves on with each call and ped() always finds the current
    // case's ped.
    pedKey = addPed(0, 5);
  }
  void TearDown() override {
    game.peds.peds.clear();
    game.weapons.reset();
  }

  uint32_t addPed(double x, double y) {
    Pedestrians::Ped p;
    p.key = nextKey++;
    p.body.pos[0] = int32_t(x * kUnit);
    p.body.pos[1] = int32_t(y * kUnit);
    game.peds.peds.push_back(p);
    return p.key;
  }
  Pedestrians::Ped& ped() { return *game.peds.find(pedKey); }
  Weapon* weapon() { return game.weapons.current(); }

  // Fires and hooks the ped as a cartridge reaching it would.
  void hook() {
    Tazer_Fire(game, *weapon(), true);
    // Requiring flight first means the direct hit below lands on a cartridge actually in the air;
    // its travel is not simulated.
    ASSERT_EQ(taser::mode(*weapon()), taser::kFlying);
    ASSERT_TRUE(Tazer_CartridgeHitPed(game, pedKey, nullptr));
  }
  // Ticks with the trigger held until the next shock has been given.
  void untilNextShock() {
    const int before = taser::shocks(*weapon());
    // Capped at 100 ticks, so a hook that ends without another shock exits the loop and the caller
    // sees the count unchanged.
    for (int i = 0; i < 100 && taser::shocks(*weapon()) == before; ++i) Tazer_Update(game, *weapon(), true);
  }

  testkit::TempDir dir{"zoq-taser"};
  Game& game = TheGame();
  uint32_t nextKey = 700;
  uint32_t pedKey = 0;
};

TEST_F(Taser, AnEmptyTaserDoesNotFireAndRefillsIn100IdleTicks) {
  // A charge of 1 counts as empty. Idle ticks then add one each: 99 ticks reach 100, and two more
  // stop at 101.
  weapon()->taserCharge = 1;
  Tazer_Fire(game, *weapon(), true);
  EXPECT_EQ(taser::mode(*weapon()), taser::kIdle);
  EXPECT_EQ(weapon()->state, Weapon::kReady);

  for (int i = 0; i < 99; ++i) Tazer_Update(game, *weapon(), false);
  EXPECT_EQ(weapon()->taserCharge, 100);
  Tazer_Update(game, *weapon(), false);
  Tazer_Update(game, *weapon(), false);
  EXPECT_EQ(weapon()->taserCharge, 101);

  weapon()->taserCharge = -5;  // a drained charge restarts at 1
  Tazer_Update(game, *weapon(), false);
  EXPECT_EQ(weapon()->taserCharge, 1);
}

TEST_F(Taser, FiringStartsTheCartridgeAndTheShotState) {
  // Presets a shock count of 3 in the bits above kShockShift, so the check below proves that
  // firing resets it to 0.
  weapon()->taserFlags = uint8_t(3 << taser::kShockShift);
  Tazer_Fire(game, *weapon(), true);
  EXPECT_EQ(taser::mode(*weapon()), taser::kFlying);
  EXPECT_EQ(taser::shocks(*weapon()), 0);
  EXPECT_EQ(weapon()->state, Weapon::kFired);
  Tazer_Fire(game, *weapon(), true);  // not again while one flies
  EXPECT_EQ(taser::mode(*weapon()), taser::kFlying);
}

TEST_F(Taser, OnlyAStandingPedOnFootIsHooked) {
  struct Case {
    const char* name;
    void (*arrange)(Game&, Pedestrians::Ped&);
    bool hooked;
  };
  // Each case rebuilds the scene, changes one thing and calls the hit directly. A refused hit must
  // leave hookedPed at 0 and health unchanged, while a hook costs kDamage at once.
  const Case cases[] = {
      {"standing", [](Game&, Pedestrians::Ped&) {}, true},
      {"in a vehicle", [](Game&, Pedestrians::Ped& p) { p.vehicle = 9; }, false},
      {"knocked off its feet", [](Game&, Pedestrians::Ped& p) { p.body.onGround = 0; }, false},
      {"player dead", [](Game& g, Pedestrians::Ped&) { g.player.dead = 1; }, false},
      {"taser not drawn", [](Game& g, Pedestrians::Ped&) { g.weapons.currentSlot = 0; }, false},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange(game, ped());
    const int health = ped().body.health;
    EXPECT_EQ(Tazer_CartridgeHitPed(game, pedKey, nullptr), c.hooked) << c.name;
    EXPECT_EQ(game.weapons.slot(2)->hookedPed, c.hooked ? pedKey : 0u) << c.name;
    EXPECT_EQ(ped().body.health, c.hooked ? health - kDamage : health) << c.name;
  }
  // Key 0 and a key with no ped are both refused.
  EXPECT_FALSE(Tazer_CartridgeHitPed(game, 0, nullptr));
  EXPECT_FALSE(Tazer_CartridgeHitPed(game, 12345, nullptr));
}

TEST_F(Taser, ShocksComeOncePerCycleAndTheSixthIgnites) {
  hook();
  // The hook sets shockTimer to the full cycle; the first held update only makes the wire live.
  EXPECT_EQ(weapon()->shockTimer, kNoSpritesCycle);
  Tazer_Update(game, *weapon(), true);
  EXPECT_EQ(taser::mode(*weapon()), taser::kHooked);
  EXPECT_NE(weapon()->taserFlags & taser::kWireLive, 0);  // the current buzzes

  const int health = ped().body.health;
  // Starts at 1 to count the update above, so the first shock lands on update 16 (kNoSpritesCycle
  // + 1) after the hit.
  int ticks = 1;
  while (taser::shocks(*weapon()) == 0) {
    Tazer_Update(game, *weapon(), true);
    ++ticks;
  }
  EXPECT_EQ(ticks, kNoSpritesCycle + 1);
  EXPECT_EQ(ped().body.health, health - kDamage);
  EXPECT_EQ(weapon()->shockTimer, kNoSpritesCycle);

  // Shocks 2 to 6 follow one cycle apart, and the sixth is kIgniteShock.
  for (int n = 2; n <= 6; ++n) untilNextShock();
  EXPECT_EQ(taser::shocks(*weapon()), taser::kIgniteShock);
  untilNextShock();
  EXPECT_EQ(taser::shocks(*weapon()), 7);
  // The count stops at 7: later shocks still hurt but never ignite again.
  const int before = ped().body.health;
  // kNoSpritesCycle + 1 held updates cover one full cycle after the last shock, so exactly one
  // more shock lands.
  for (int i = 0; i < kNoSpritesCycle + 1; ++i) Tazer_Update(game, *weapon(), true);
  EXPECT_EQ(taser::shocks(*weapon()), 7);
  EXPECT_EQ(ped().body.health, before - kDamage);
}

TEST_F(Taser, TheHookLetsGoOnReleaseEmptyChargeOrDistance) {
  struct Case {
    const char* name;
    void (*arrange)(Game&, Weapon&, Pedestrians::Ped&);
    bool held;
  };
  // Each case runs a full cycle so the next update is the due shock, then changes one thing. That
  // update must end the hook: mode idle, keys and timer cleared, no damage, and charge up by one,
  // capped at kFullCharge.
  const Case cases[] = {
      {"trigger released", [](Game&, Weapon&, Pedestrians::Ped&) {}, false},
      {"charge spent", [](Game&, Weapon& w, Pedestrians::Ped&) { w.taserCharge = 1; }, true},
      {"out of reach", [](Game&, Weapon&, Pedestrians::Ped& p) { p.body.pos[1] = (kRange + 1) * kUnit + 1; }, true},
  };
  for (const Case& c : cases) {
    SetUp();
    hook();
    for (int i = 0; i < kNoSpritesCycle; ++i) Tazer_Update(game, *weapon(), true);
    c.arrange(game, *weapon(), ped());
    const int health = ped().body.health;
    const int charge = weapon()->taserCharge;
    Tazer_Update(game, *weapon(), c.held);  // the next shock is due
    EXPECT_EQ(taser::mode(*weapon()), taser::kIdle) << c.name;
    EXPECT_EQ(weapon()->hookedPed, 0u) << c.name;
    EXPECT_EQ(weapon()->cartridgeKey, 0u) << c.name;
    EXPECT_EQ(weapon()->shockTimer, 0) << c.name;
    EXPECT_EQ(ped().body.health, health) << c.name;  // the last hit does no harm
    EXPECT_EQ(weapon()->taserCharge, std::min(charge + 1, taser::kFullCharge)) << c.name;
  }

  // Just inside range + 1 unit the shocks go on.
  SetUp();
  hook();
  // At exactly kRange + 1 = 13 units the shocks go on, so the hook breaks only when the ped is
  // strictly farther.
  ped().body.pos[1] = (kRange + 1) * kUnit;
  untilNextShock();
  EXPECT_EQ(taser::mode(*weapon()), taser::kHooked);
}

TEST_F(Taser, AVanishedPedEndsTheHook) {
  hook();
  Tazer_Update(game, *weapon(), true);
  // Once the ped list is cleared, the next update cannot find hookedPed and returns the weapon to
  // idle.
  game.peds.peds.clear();
  Tazer_Update(game, *weapon(), true);
  EXPECT_EQ(taser::mode(*weapon()), taser::kIdle);
  EXPECT_EQ(weapon()->hookedPed, 0u);
  EXPECT_EQ(weapon()->shockTimer, 0);
}

TEST_F(Taser, TheWireRunsToTheHookedPedAndDrainsTheCharge) {
  hook();
  Tazer_Update(game, *weapon(), true);
  const int charge = weapon()->taserCharge;
  // Each call spends one charge and clears kWireLive, so each live tick yields at most one wire.
  Tazer_Wire(game, *weapon());
  ASSERT_TRUE(weapon()->wireValid);
  EXPECT_EQ(weapon()->taserCharge, charge - 1);
  EXPECT_EQ(weapon()->taserFlags & taser::kWireLive, 0);
  // From 2 units above the player to the ped, each end shifted sideways
  // (along x here) by at most 0.2 units.
  const float(&wire)[2][3] = weapon()->wire;
  EXPECT_LE(std::fabs(wire[0][0]), 0.2f);
  EXPECT_FLOAT_EQ(wire[0][1], 0.0f);
  EXPECT_FLOAT_EQ(wire[0][2], 2.0f);
  EXPECT_LE(std::fabs(wire[1][0]), 0.2f);
  EXPECT_FLOAT_EQ(wire[1][1], 5.0f);
  EXPECT_FLOAT_EQ(wire[1][2], 0.0f);

  // The arc has 10 to 29 points, and its first and last points equal the wire ends.
  const int n = weapon()->arcCount;
  ASSERT_GE(n, 10);
  ASSERT_LE(n, 29);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(weapon()->arc[0][k], wire[0][k]);
    EXPECT_EQ(weapon()->arc[n - 1][k], wire[1][k]);
  }
  for (int i = 1; i < n - 1; ++i) {
    // Even points repeat the y of the point before them, so the arc advances along the wire in
    // pairs.
    if (i % 2 == 0) {
      EXPECT_EQ(weapon()->arc[i][1], weapon()->arc[i - 1][1]) << i;
    } else {
      // The sideways shift (at most half a unit) runs along the wire's
      // perpendicular, which leans in y as far as the ends' jitter tilts it.
      const float dx = wire[1][0] - wire[0][0];
      // The y part of a 0.5 shift along the perpendicular of (dx, 5). With dx = 0.4, the most the
      // two 0.2 jitters allow, it is about 0.04.
      const float lean = 0.5f * std::fabs(dx) / std::hypot(dx, 5.0f);
      EXPECT_NEAR(weapon()->arc[i][1], 5.0f * float(i) / float(n), lean + 0.001f) << i;
      // 0.7 allows the half-unit shift plus up to 0.2 of end jitter.
      EXPECT_LE(std::fabs(weapon()->arc[i][0]), 0.7f) << i;
    }
  }
  const uint16_t colours[3] = {0x7DEF, 0x7FFF, 0x3FFF};
  // The colour steps through the three values with tickCount modulo 3.
  EXPECT_EQ(weapon()->arcColour, colours[game.tickCount % 3]);

  // No wire without the live bit, nor in a vehicle.
  Tazer_Wire(game, *weapon());
  EXPECT_FALSE(weapon()->wireValid);
  weapon()->taserCharge = 1;
  weapon()->taserFlags |= taser::kWireLive;
  Tazer_Wire(game, *weapon());
  EXPECT_EQ(weapon()->taserCharge, 1);  // never below 1
}

}  // namespace
