// A small scene for the shooting tests: a weapon table whose records are
// set field by field, and the game with the player at the origin facing +y,
// every sector loaded, no collision world, no peds and no vehicles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "combat/weapons.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tempdir.h"

namespace firingscene {

constexpr int32_t kUnit = 4096;

// Record words: 1 maxAmmo, 2 clipSize, 4 damage, 5 fireDelay, 6 reloadTime,
// 7 range, 8 spread | walking spread << 16, 11 slot, 12 hitClass,
// 13 aim walk speeds (up | held << 16).
struct WeaponSpec {
  int type = 0, slot = 7, maxAmmo = 100, clip = 0, damage = 10, fireDelay = 12, range = 40 * kUnit;
  int spread = 0;
};

inline void setWeapon(testkit::WeaponTablesData& d, const WeaponSpec& s) {
  auto& r = d.weaponRecords[size_t(s.type)];
  r = {};
  r[1] = uint32_t(s.maxAmmo);
  r[2] = uint32_t(s.clip);
  r[4] = uint32_t(s.damage);
  r[5] = uint32_t(s.fireDelay);
  r[6] = 20;
  r[7] = uint32_t(s.range);
  r[8] = uint32_t(s.spread);
  r[11] = uint32_t(s.slot);
  r[13] = 2048u | 1024u << 16;
}

// Fists in slot 0, a bat (1) in slot 1, pistol (5) and machine gun (6) in
// slots 2 and 3, a shotgun (10) in 4, the spin-up gun (15) in 5, grenades
// (20) in special slot 8.
inline testkit::WeaponTablesData arsenal() {
  testkit::WeaponTablesData d;
  for (int t = 0; t < 28; ++t) setWeapon(d, {.type = t});
  setWeapon(d, {.type = 0, .slot = 0, .maxAmmo = 0, .damage = 6, .range = 2 * kUnit});
  setWeapon(d, {.type = 1, .slot = 1, .maxAmmo = 0, .damage = 20, .range = 3 * kUnit});
  setWeapon(d, {.type = 5, .slot = 2, .clip = 10, .damage = 20});
  setWeapon(d, {.type = 6, .slot = 3, .damage = 8, .fireDelay = 4});
  setWeapon(d, {.type = 10, .slot = 4, .damage = 30});
  setWeapon(d, {.type = 15, .slot = 5, .damage = 12, .fireDelay = 4});
  setWeapon(d, {.type = 20, .slot = 8, .maxAmmo = 10, .clip = 1, .fireDelay = 30});
  for (auto& a : d.defaultAmmo) a = 25;
  d.weaponShared = {4, 1, 6};
  return d;
}

class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("weapon_tables.bin", testkit::weapon_tables_bin(tables()));
    ASSERT_TRUE(Weapons_Init(dir.path().string()));
    reset();
    for (int i = 0; i < WorldSectors::kSectors; ++i) game.sectors.load(i);
    RandInit(7);
  }
  void TearDown() override {
    reset();
    game.sectors.reset();
  }
  virtual testkit::WeaponTablesData tables() const { return arsenal(); }

  void reset() {
    game.collision.cells.clear();
    game.collision.data.clear();
    game.peds = Pedestrians{};
    game.vehicles.clear();
    game.playerVehicle = -1;
    game.player = Player{};
    game.player.pos[0] = game.player.pos[1] = game.player.pos[2] = 0;
    game.weapons.reset();
    game.targeting.reset();
    game.task = PlayerTask{};
    game.arrest = Game::Arrest{};
    game.aimOverride = Game::AimOverride{};
    game.bulletTraces.clear();
    TheMuzzleFlashes().count = 0;
  }

  Pedestrians::Ped& ped(double x, double y, double z = 0) {
    Pedestrians::Ped p;
    p.key = nextKey++;
    p.body.pos[0] = int32_t(x * kUnit);
    p.body.pos[1] = int32_t(y * kUnit);
    p.body.pos[2] = int32_t(z * kUnit);
    game.peds.peds.push_back(p);
    return game.peds.peds.back();
  }

  // An upright vehicle 2 units wide and 4 long, facing +y.
  Vehicle& vehicle(double x, double y) {
    Vehicle v;
    v.id = nextKey++;
    v.pos[0] = int32_t(x * kUnit);
    v.pos[1] = int32_t(y * kUnit);
    v.orient[0] = v.orient[4] = v.orient[8] = 4096;
    v.halfExt[0] = kUnit;
    v.halfExt[1] = 2 * kUnit;
    v.halfExt[2] = 3 * kUnit / 4;
    game.vehicles.push_back(v);
    return game.vehicles.back();
  }

  void arm(int slot, int type, int ammo) {
    game.weapons.create(slot, type, ammo);
    game.weapons.currentSlot = uint8_t(slot);
  }

  Game& game = TheGame();
  testkit::TempDir dir{"zoq-firing"};
  uint32_t nextKey = 900;
};

// How many draws of a stream were made since seeding with `seed`.
template <typename Draw>
int drawsSince(unsigned seed, Draw draw) {
  const unsigned next = draw(0x10000);
  RandInit(seed);
  for (int i = 0; i < 1000; ++i) {
    if (draw(0x10000) == next) return i;
  }
  return -1;
}
inline int draws32Since(unsigned seed) { return drawsSince(seed, Rand32Critical); }
inline int draws16Since(unsigned seed) { return drawsSince(seed, Rand16Critical); }
inline int drawsNonCritical32Since(unsigned seed) { return drawsSince(seed, Rand32NonCritical); }

}  // namespace firingscene
