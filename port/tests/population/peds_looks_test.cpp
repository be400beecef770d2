#include <gtest/gtest.h>

#include "ped_city.h"

using namespace pedcity;
using testkit::PedTypeRecord;

namespace {

Pedestrians::Record weaponRecord(uint8_t a, uint8_t chanceA, uint8_t b = 255, uint8_t chanceB = 0) {
  Pedestrians::Record r;
  r.weaponA = a, r.chanceA = chanceA, r.weaponB = b, r.chanceB = chanceB;
  return r;
}

TEST(PedLooks, WeaponRuleDrawsUntilASlotsChanceHolds) {
  struct Case {
    const char* name;
    Pedestrians::Record record;
    std::vector<Want> draws;
    int weapon;
  };
  const Case cases[] = {
      {"sure first weapon", weaponRecord(3, 100), {{100, 99}}, 3},
      {"no weapon, no draw", weaponRecord(255, 100), {}, Pedestrians::kNoWeapon},
      {"stays on slot 0 until a draw of 0", weaponRecord(3, 0), {{100, 1, 99}, {100, 1, 99}, {100, 0}}, 3},
      {"second slot", weaponRecord(3, 10, 9, 100), {{100, 11, 99}, {100, -1}}, 9},
      {"back to the first slot", weaponRecord(3, 10, 9, 0), {{100, 11, 99}, {100, 1, 99}, {100, 0, 10}}, 3},
  };
  for (const Case& c : cases) {
    const unsigned seed = seedFor16(c.draws);
    EXPECT_EQ(Pedestrians::assignedWeapon(c.record), c.weapon) << c.name;
    EXPECT_EQ(draws16Since(seed), int(c.draws.size())) << c.name;
  }
}

TEST(PedLooks, MoneyTierByAffluence) {
  struct Case {
    int affluence;
    int r;  // -1: no draw
    uint8_t tier;
  };
  const Case cases[] = {{0, 69, 0}, {0, 70, 1}, {1, 59, 0}, {1, 60, 1}, {1, 79, 1}, {1, 80, 2},
                        {2, 49, 0}, {2, 84, 2}, {2, 85, 3}, {3, 64, 2}, {3, 65, 3}, {4, -1, 2},
                        {-1, -1, 2}};
  for (const Case& c : cases) {
    const unsigned seed = seedFor16({{100, c.r < 0 ? 0 : c.r}});
    EXPECT_EQ(Pedestrians::moneyTier(c.affluence, 2), c.tier) << c.affluence << " " << c.r;
    EXPECT_EQ(draws16Since(seed), c.r < 0 ? 0 : 1) << c.affluence;
  }
}

// Dresses a fresh ped of a type and sub type; the money callback draws
// its tier as appearance's does (affluence 1 here).
Pedestrians::Ped dressed(const Pedestrians& peds, int type, int sub, int setting) {
  Pedestrians::Ped ped;
  ped.type = type;
  ped.subType = sub;
  peds.dress(ped, setting, [](Pedestrians::Ped& p) { p.moneyTier = Pedestrians::moneyTier(1, p.moneyTier); });
  return ped;
}

struct Look {
  uint32_t model, skin, skin2;
  uint8_t voice;
};

void expectLook(const Pedestrians::Ped& ped, Look want, const char* name) {
  EXPECT_EQ(ped.body.model, want.model) << name;
  EXPECT_EQ(ped.body.colour0, want.skin) << name;
  EXPECT_EQ(ped.body.colour1, want.skin2) << name;
  EXPECT_EQ(ped.voice, want.voice) << name;
}

// The money tier of affluence 1 for a draw.
uint8_t tier1(unsigned r) { return r < 60 ? 0 : r < 80 ? 1 : 2; }

// The citizen's record (1, 0) has no look switches: a draw of r above 40
// keeps the two first skin draws (a skin 4 becomes 5) and model 1; up to 40
// the skins come from the five alternatives (one more draw dropped) with
// model 0. The money draw follows the look.
TEST(PedLooks, DrawOrderOfAnOrdinaryPed) {
  Game& game = loadCity();
  {
    const Draws16 d(seedFor16({{5, 4}, {5, -1}, {100, 41, 99}}));
    const Pedestrians::Ped ped = dressed(game.peds, 1, 0, 0);
    expectLook(ped, {1, 5, d.value(1, 5), 1}, "r above 40");
    EXPECT_EQ(ped.moneyTier, tier1(d.value(3, 100)));
    EXPECT_EQ(ped.weapon, 0);
    EXPECT_EQ(draws16Since(d.seed), 4);
  }
  {
    const Draws16 d(seedFor16({{5, -1}, {5, -1}, {100, 0, 40}}));
    const Pedestrians::Ped ped = dressed(game.peds, 1, 0, 0);
    const uint32_t skin = 30 + d.value(3, 5);
    expectLook(ped, {0, skin, skin, 0}, "r up to 40");
    EXPECT_EQ(ped.moneyTier, tier1(d.value(5, 100)));
    EXPECT_EQ(draws16Since(d.seed), 6);
  }
}

City copCity() {
  City city = City::sample();
  PedTypeRecord citizen{.type = 1, .sub_type = 0, .reactions = {}};
  PedTypeRecord plain{.type = 10, .sub_type = 0, .reactions = {}};
  PedTypeRecord second{.type = 10, .sub_type = 1, .reactions = {}};
  PedTypeRecord armed{.type = 10, .sub_type = 2, .reactions = {}, .weapon_a = 5, .chance_a = 100, .drops_weapon = 1};
  PedTypeRecord switchB = armed;
  switchB.sub_type = 3;
  switchB.variant_b = 1;
  switchB.weapon_a = 28;
  PedTypeRecord fixed{.type = 12, .sub_type = 0, .reactions = {}, .fixed_skin2 = 8, .fixed_skin = 7};
  city.peds = testkit::PedInfo::grouped({citizen, plain, second, armed, switchB, fixed});
  return city;
}

TEST(PedLooks, PoliceSkinsRecordsAndWeapons) {
  Game& game = loadCity(copCity());
  // Sub type 2: the cop table's skin 12, model 1, the record's weapon 5
  // after one draw (chance 100), then the money draw.
  Draws16 d(seedFor16({{5, -1}, {5, -1}, {100, 41, 99}}));
  Pedestrians::Ped ped = dressed(game.peds, 10, 2, 0);
  expectLook(ped, {1, 12, 12, 1}, "cop 2");
  EXPECT_EQ(ped.weapon, 5);
  EXPECT_EQ(ped.dropsWeapon, 1);
  EXPECT_EQ(draws16Since(d.seed), 5);

  // Sub type 3 with look switch B: two alternative skins, model 0; weapon
  // 28 is stored as none.
  d = Draws16(seedFor16({{5, -1}, {5, -1}, {100, 41, 99}}));
  ped = dressed(game.peds, 10, 3, 0);
  expectLook(ped, {0, 30 + d.value(3, 5), 30 + d.value(4, 5), 0}, "cop 3");
  EXPECT_EQ(ped.weapon, 0);
  EXPECT_EQ(draws16Since(d.seed), 7);

  // Fixed skins replace whatever was drawn.
  seedFor16({{5, -1}, {5, -1}, {100, 41, 99}});
  ped = dressed(game.peds, 12, 0, 0);
  expectLook(ped, {1, 6, 7, 1}, "fixed");
  // A sub type beyond the cop table takes skin 16.
  ped = dressed(game.peds, 10, 7, 0);
  EXPECT_EQ(ped.body.colour0, 16u);
}

// The zone's dress setting steers ordinary peds: setting 2 gives the
// alternative skins with model 0 (two draws), setting 1 model 1 and plain
// skins, redrawn when they were alternative ones.
TEST(PedLooks, DressSettingsOfOrdinaryPeds) {
  Game& game = loadCity();
  Draws16 d(seedFor16({{5, -1}, {5, -1}, {100, 41, 99}}));
  Pedestrians::Ped ped = dressed(game.peds, 1, 0, 2);
  expectLook(ped, {0, 30 + d.value(4, 5), 30 + d.value(5, 5), 0}, "setting 2");
  EXPECT_EQ(draws16Since(d.seed), 6);

  d = Draws16(seedFor16({{5, -1}, {5, -1}, {100, 0, 40}}));
  ped = dressed(game.peds, 1, 0, 1);
  expectLook(ped, {1, d.value(6, 5), d.value(7, 5), 1}, "setting 1");
  EXPECT_EQ(draws16Since(d.seed), 8);

  // Sub types 3 and 4 keep their fixed looks whatever the setting.
  d = Draws16(seedFor16({{5, -1}, {5, -1}, {100, 41, 99}}));
  ped = dressed(game.peds, 1, 4, 2);
  expectLook(ped, {1, 14, 14, 1}, "sub 4");
  EXPECT_EQ(draws16Since(d.seed), 4);
}

// A dead ped leaves its weapon, else its money, once it has slowed to
// 1 unit/s; a client of a multiplayer game leaves nothing.
TEST(PedLooks, GoodiesOfTheDead) {
  Game& game = loadCity();
  struct Case {
    const char* name;
    int32_t weapon;
    uint8_t dropsWeapon, moneyTier;
    bool moneyOn;
    int32_t dropWeapon, dropMoney;  // -1: nothing dropped
  };
  const Case cases[] = {
      {"weapon", 5, 1, 2, true, 5, 0},
      {"money tier 2", 5, 0, 2, true, 0, 30},
      {"money tier 3", 0, 1, 3, true, 0, 60},
      {"no money", 0, 1, 0, true, -1, -1},
      {"money drops off", 0, 1, 1, false, -1, -1},
  };
  for (const Case& c : cases) {
    game.pickups.reset();
    game.pickups.dropMoney = c.moneyOn;
    Pedestrians::Ped ped;
    ped.deathTicks = 0;
    ped.dropPending = 1;
    ped.weapon = c.weapon, ped.dropsWeapon = c.dropsWeapon, ped.moneyTier = c.moneyTier;
    game.peds.dropGoodies(game, ped);
    EXPECT_EQ(ped.dropPending, 0) << c.name;
    ASSERT_EQ(game.pickups.pickups.size(), c.dropWeapon < 0 ? 0u : 1u) << c.name;
    if (c.dropWeapon >= 0) {
      EXPECT_EQ(Pickups::weaponFromType(game.pickups.pickups[0].type), c.dropWeapon) << c.name;
      EXPECT_EQ((game.pickups.pickups[0].type == 0 ? game.pickups.pickups[0].amount : 0), c.dropMoney) << c.name;
      EXPECT_EQ(game.pickups.pickups[0].pos[0], ped.body.pos[0]) << c.name;
    }
  }
  game.pickups.dropMoney = true;
  game.pickups.reset();

  // A cop leaves the weapon it drew, else its own.
  for (int drawn : {5, 0}) {
    Pedestrians::Ped cop;
    cop.type = Pedestrians::kPoliceType;
    cop.dropPending = 1;
    cop.weapon = 2;
    cop.copWeapon = Weapon(drawn);
    game.peds.dropGoodies(game, cop);
    ASSERT_EQ(game.pickups.pickups.size(), 1u) << drawn;
    EXPECT_EQ(Pickups::weaponFromType(game.pickups.pickups[0].type), drawn ? drawn : 2) << drawn;
    game.pickups.reset();
  }

  // Sliding at 2 units/s: nothing yet; at 1 unit/s the weapon drops.
  Pedestrians::Ped ped;
  ped.dropPending = 1;
  ped.weapon = 3;
  ped.body.vel[0] = 2 * 4096;
  game.peds.dropGoodies(game, ped);
  EXPECT_TRUE(game.pickups.pickups.empty());
  EXPECT_EQ(ped.dropPending, 1);
  ped.body.vel[0] = 4096;
  game.peds.dropGoodies(game, ped);
  EXPECT_EQ(game.pickups.pickups.size(), 1u);

  game.multiplayer.role = MultiplayerWorld::Client;
  ped.dropPending = 1;
  game.peds.dropGoodies(game, ped);
  game.multiplayer.role = MultiplayerWorld::Off;
  EXPECT_EQ(ped.dropPending, 0);
  EXPECT_EQ(game.pickups.pickups.size(), 1u);
}

}  // namespace
