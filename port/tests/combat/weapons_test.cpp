// The weapon table, one weapon's state machine and the player's slots.
#include "combat/weapons.h"

#include <gtest/gtest.h>

#include "tables/extract_tables.h"
#include "testkit/game_tables_writer.h"
#include "testkit/gamelib_variants.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"
#include "testkit/tools.h"

namespace {

using testkit::WeaponTablesData;

// Record words: 1 maxAmmo, 2 clipSize, 5 fireDelay, 6 reloadTime,
// 7 range, 8 spread | gait 1 << 16, 10 textId, 11 slot.
void setWeapon(WeaponTablesData& d, int type, int slot, int maxAmmo, int clip, int textId = -1) {
  auto& r = d.weaponRecords[size_t(type)];
  r = {};
  r[1] = uint32_t(maxAmmo);
  r[2] = uint32_t(clip);
  r[5] = 10;
  r[6] = 30;
  r[10] = uint32_t(textId);
  r[11] = uint32_t(slot);
}

// A small arsenal: two firearms share slot 3 and two slot 4, the taser sits
// in slot 2, the rocket launcher in 6, thrown weapons in 8 and 9, mines in 10.
WeaponTablesData arsenal() {
  WeaponTablesData d;
  for (int t = 0; t < 28; ++t) setWeapon(d, t, 7, 100, 10);
  setWeapon(d, 0, 0, 0, 0, 0);
  setWeapon(d, 1, 1, 0, 0);
  setWeapon(d, 2, 1, -1, 0);
  setWeapon(d, 7, 3, 100, 10, 1);
  setWeapon(d, 9, 3, 200, 20);
  setWeapon(d, 10, 4, 50, 5);
  setWeapon(d, 11, 4, 30, 6);
  setWeapon(d, 17, 6, 10, 1);
  setWeapon(d, 19, 2, 40, 1);
  setWeapon(d, 20, 8, 10, 1);
  setWeapon(d, 21, 9, 10, 1);
  setWeapon(d, 23, 10, 5, 1);
  d.weaponRecords[9][8] = 7u | 11u << 16;  // spread 7, walking spread 11
  for (auto& a : d.defaultAmmo) a = 25;
  d.weaponShared = {1, 2, 3};
  return d;
}

class Arsenal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(arsenal()));
    dir.write("e_main.tbq", testkit::tbq_bytes({u"Fists", u"Pistol\u00e9\u4e00", u"x", u"y", u"z"}));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));
  }

  testkit::TempDir dir{"zoq-weapons"};
};

// ---- the table ---------------------------------------------------------------

TEST(WeaponTable, TheFileExtractedFromTheFixtureLibraryLoadsAndNamesEveryWeapon) {
  TESTKIT_REQUIRE_TOOLS(testkit::kArm64Gcc);
  auto files = dizoda::extract_tables(testkit::build_gamelib({"PLAUSIBLE_TABLES"}));
  ASSERT_TRUE(files.has_value()) << files.error();
  testkit::TempDir dir("zoq-weapon-fixture");
  for (const dizoda::TableFile& f : *files) dir.write(f.name, f.bytes);
  dir.write("e_main.tbq", testkit::tbq_bytes({u"Bat"}));
  ASSERT_TRUE(Weapons_Init(dir.path().string()));
  for (int t = 0; t < 28; ++t) {
    EXPECT_EQ(Weapons_Name(t), "Bat") << t;  // every record names text 0
    EXPECT_EQ(weaponrec::clipSize(Weapons_Info(t)), 8 * t);
    EXPECT_EQ(weaponrec::slot(Weapons_Info(t)), t % 11);
  }
}

TEST_F(Arsenal, NamesLookupsAndTypesOutsideTheTable) {
  struct Case {
    int type;
    const char* name;
  };
  for (const Case& c : {Case{0, "Fists"}, Case{7, "Pistol??"}, Case{12, "Weapon 12"}, Case{28, "Fists"},
                        Case{-3, "Fists"}}) {
    EXPECT_EQ(Weapons_Name(c.type), c.name) << c.type;
  }
  EXPECT_EQ(weaponrec::maxAmmo(Weapons_Info(28)), 0);
  EXPECT_EQ(weaponrec::clipSize(Weapons_Info(-1)), 0);
  EXPECT_EQ(Weapons_DefaultAmmo(5), 25);
  EXPECT_EQ(Weapons_DefaultAmmo(28), 0);
  EXPECT_EQ(weaponrec::gaitSpread(Weapons_Info(9), 1), 11);
  EXPECT_TRUE(Weapons_Fires(5) && Weapons_Fires(23));
  EXPECT_FALSE(Weapons_Fires(4) || Weapons_Fires(24));

  // Text 5 is past a table of five names; without a name table every
  // weapon is named by its number.
  auto d = arsenal();
  d.weaponRecords[12][10] = 5;
  dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
  ASSERT_TRUE(Weapons_Init(dir.path().string()));
  EXPECT_EQ(Weapons_Name(12), "Weapon 12");
  std::filesystem::remove(dir / "e_main.tbq");
  ASSERT_TRUE(Weapons_Init(dir.path().string()));
  EXPECT_EQ(Weapons_Name(0), "Weapon 0");
}

TEST_F(Arsenal, ARefusedFileLeavesWeaponsOff) {
  auto d = arsenal();
  d.weaponShared[0] = 0;
  dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
  EXPECT_FALSE(Weapons_Init(dir.path().string()));
  EXPECT_FALSE(Weapons_Ok());
  WeaponManager m;
  EXPECT_FALSE(m.give(7, 10, false));
}

// ---- one weapon ----------------------------------------------------------------

TEST_F(Arsenal, AmmoRules) {
  struct Case {
    int type;
    int16_t ammo;
    int64_t add;
    int16_t wantAmmo;
    uint8_t wantClip;
  };
  const Case cases[] = {
      {7, 0, 30, 30, 10},           // clip filled from the new ammo
      {7, 95, 30, 100, 0},          // cut to maxAmmo; a loaded clip is left alone
      {7, 0, -5, -1, 10},           // negative: infinite, full clip
      {7, -1, 5, 4, 4},             // infinite counts as -1 in the sum
      {7, 0, int64_t{1} << 40, 100, 10},  // no 32-bit wrap
      {1, 0, 30, 0, 0},             // melee: nothing
      {27, 0, 30, 30, 10},          // the last type of the table
  };
  for (const Case& c : cases) {
    Weapon w(c.type);
    w.ammo = c.ammo;
    if (c.type == 7 && c.ammo == 95) w.clip = 3;
    w.addAmmo(c.add);
    EXPECT_EQ(w.ammo, c.wantAmmo) << c.type << " " << c.ammo << " " << c.add;
    if (!(c.type == 7 && c.ammo == 95)) { EXPECT_EQ(w.clip, c.wantClip) << c.type << " " << c.add; }
  }
  Weapon outside(30);
  outside.addAmmo(10);
  EXPECT_EQ(outside.ammo, 0);

  Weapon w(7);
  w.ammo = 12;
  w.clip = 3;
  EXPECT_EQ(w.reduceAmmo(5), 3);  // an emptied clip gives what it held
  EXPECT_EQ(w.ammo, 0);
  Weapon noClip(30);  // the zero record has no clip
  noClip.ammo = 4;
  EXPECT_EQ(noClip.reduceAmmo(6), 4);
  noClip.ammo = -1;
  EXPECT_EQ(noClip.reduceAmmo(6), 6);
  EXPECT_EQ(noClip.ammo, -1);
}

// The timeline of a shot that empties the clip: cooldown (10), the pause
// before the reload (4) with the reload sound at its end, the reload (30).
TEST_F(Arsenal, AShotThatEmptiesTheClipReloadsBeforeTheWeaponIsReady) {
  Weapon w(7);
  w.addAmmo(12);
  w.clip = 0;
  w.ammo = 2;
  w.setState(Weapon::kFired);
  std::vector<int> states;
  int soundTick = -1;
  for (int tick = 0; tick < 30 && (tick == 0 || w.state != Weapon::kReady); ++tick) {
    if (w.advance(false)) soundTick = tick;
    states.push_back(w.state);
  }
  // 1 -> 2 (timer 8), 4 more ticks, then 3 for 2 ticks, then 4 for 15.
  std::vector<int> want = {2, 2, 2, 2, 3, 3, 4};
  want.insert(want.end(), 14, 4);
  want.push_back(0);
  EXPECT_EQ(states, want);
  EXPECT_EQ(soundTick, 6);
  EXPECT_EQ(w.clip, 2);
  EXPECT_EQ(w.flags & 0x1F, 0x1Fu);

  // A mine waits in the reload while its mine is pending.
  Weapon mine(23);
  mine.setState(Weapon::kReloading, 2);
  mine.advance(true);
  EXPECT_EQ(mine.state, Weapon::kReloading);
  EXPECT_EQ(mine.timer, 2);
  mine.advance(false);
  EXPECT_EQ(mine.state, Weapon::kReady);

  // A type outside the table passes its cooldown at once.
  Weapon odd(30);
  odd.setState(Weapon::kFired);
  odd.advance(false);
  EXPECT_EQ(odd.state, Weapon::kReady);
  EXPECT_NE(odd.flags & 1u << Weapon::kCooldown, 0u);
}

// ---- the slots -------------------------------------------------------------------

TEST_F(Arsenal, GivingFollowsTheSlotSharingRules) {
  struct Case {
    const char* what;
    int holdType, holdAmmo;  // in the offered type's slot first; -2 none
    int type, amount;
    bool replace;
    bool taken;
    int wantType, wantAmmo;
  };
  const Case cases[] = {
      {"higher firearm takes the ammo", 9, 40, 7, 30, false, true, 9, 70},
      {"lower firearm with ammo refuses", 7, 40, 9, 30, false, false, 7, 40},
      {"empty lower firearm makes way", 7, 0, 9, 30, false, true, 9, 30},
      {"replace carries the ammo over", 11, 20, 10, 45, true, true, 10, 50},
      {"full firearm refuses", 7, 100, 7, 5, false, false, 7, 100},
      {"same type adds", 7, 40, 7, 5, false, true, 7, 45},
      {"empty slot", -2, 0, 9, 12, false, true, 9, 12},
      {"melee never given twice with maxAmmo -1", 2, 0, 2, 0, false, false, 2, 0},
      {"higher melee keeps its slot", 2, 0, 1, 0, false, false, 2, 0},
      {"lower melee refuses in slot 1", 1, 0, 2, 0, false, false, 1, 0},
      {"taser takes lower ammo offers", 19, 3, 19, 2, false, true, 19, 5},
  };
  for (const Case& c : cases) {
    WeaponManager m;
    const int slot = weaponrec::slot(Weapons_Info(c.type));
    if (c.holdType != -2) {
      m.create(slot, c.holdType, 0);
      m.slot(slot)->ammo = int16_t(c.holdAmmo);
    }
    EXPECT_EQ(m.give(c.type, c.amount, c.replace), c.taken) << c.what;
    ASSERT_NE(m.slot(slot), nullptr) << c.what;
    EXPECT_EQ(m.slot(slot)->type, c.wantType) << c.what;
    EXPECT_EQ(m.slot(slot)->ammo, c.wantAmmo) << c.what;
  }

  WeaponManager m;
  EXPECT_FALSE(m.give(28, 1, false));
  EXPECT_FALSE(m.give(-1, 1, false));
  EXPECT_TRUE(m.give(24, 1, false));
  EXPECT_TRUE(m.give(25, 1, false));  // taken, but never made
  EXPECT_EQ(m.slot(7), nullptr);
}

TEST_F(Arsenal, GivingSelectsOnlyAHigherSlotAndReloadsIt) {
  WeaponManager m;
  ASSERT_TRUE(m.give(10, 3, false));  // slot 4, clip of 3 out of 5
  EXPECT_EQ(m.currentSlot, 4);
  EXPECT_EQ(m.current()->state, Weapon::kBeforeReload);  // the clip is not full: reload
  ASSERT_TRUE(m.give(7, 30, false));  // slot 3 is lower
  EXPECT_EQ(m.currentSlot, 4);
  ASSERT_TRUE(m.give(17, 3, false));  // the rocket launcher is never selected by a give
  EXPECT_EQ(m.currentSlot, 4);
  ASSERT_TRUE(m.give(23, 2, false));  // special group
  EXPECT_EQ(m.special, 10);
  m.setUse(7, false);
  EXPECT_EQ(m.currentType(), 7);
}

TEST_F(Arsenal, Cycling) {
  WeaponManager m;
  m.create(3, 7, 30);
  m.create(4, 10, 0);  // empty: skipped
  m.create(7, 12, 10);
  m.create(8, 20, 0);  // empty
  m.create(9, 21, 3);
  m.create(10, 23, 3);

  std::vector<int> forward;
  for (int i = 0; i < 4; ++i) {
    m.cycleNext(true);
    forward.push_back(m.currentSlot);
  }
  EXPECT_EQ(forward, (std::vector<int>{3, 7, 0, 3}));
  m.cyclePrev(true);
  EXPECT_EQ(m.currentSlot, 0);
  m.cyclePrev(true);
  EXPECT_EQ(m.currentSlot, 7);

  // Specials: forward 0 -> 8 (empty: stays) ; backward 0 -> 9; 9 -> 8 (empty) -> 0.
  std::vector<int> specials;
  m.cycleNext(false);
  specials.push_back(m.special);
  m.cyclePrev(false);
  specials.push_back(m.special);
  m.cyclePrev(false);
  specials.push_back(m.special);
  m.special = 10;
  m.cycleNext(false);
  specials.push_back(m.special);
  m.special = 10;
  m.cyclePrev(false);
  specials.push_back(m.special);
  EXPECT_EQ(specials, (std::vector<int>{0, 9, 0, 0, 9}));

  // Back to the best weapon in a vehicle: slots 0, 2 and 4 only.
  m.cycleToBest(true, true);
  EXPECT_EQ(m.currentSlot, 0);
  m.clearAll();
  EXPECT_EQ(m.slot(3), nullptr);
  EXPECT_EQ(m.currentType(), 0);
}

TEST_F(Arsenal, ReadinessAndAccuracy) {
  WeaponManager m;
  ASSERT_TRUE(m.give(9, 40, false));
  Weapon* w = m.current();
  w->flags = 0;
  w->state = Weapon::kReady;
  EXPECT_TRUE(m.ready(true));
  w->setState(Weapon::kReloading);
  EXPECT_TRUE(m.reloading(true));
  EXPECT_FALSE(m.reloading(false));
  EXPECT_EQ(m.accuracyModifier(1), 11);
  EXPECT_EQ(m.accuracyModifier(0), 0);
  EXPECT_EQ(m.accuracyModifier(4), 0);
}

}  // namespace
