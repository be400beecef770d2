// The shared game set up for the blast and projectile tests: a weapon table
// with known damages and ranges, an empty street, the player on foot.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "combat/weapons.h"
#include "game/game.h"
#include "base/random.h"
#include "testkit/game_tables_writer.h"
#include "testkit/tbq_writer.h"
#include "testkit/tempdir.h"
#include "testkit/vehicle_model_writer.h"

namespace combattest {

constexpr int32_t U = 4096;
constexpr int kGrenadeDamage = 100;
constexpr int kMolotovDamage = 40;
constexpr int kTazerRange = 20 * U;

inline bool loadWeapons(int grenadeDamage = kGrenadeDamage) {
  testkit::WeaponTablesData d = testkit::WeaponTablesData::sample();
  d.weaponRecords[20][4] = uint32_t(grenadeDamage);
  d.weaponRecords[21][4] = uint32_t(kMolotovDamage);
  d.weaponRecords[19][7] = uint32_t(kTazerRange);
  testkit::TempDir dir("zoq-combat");
  dir.write("weapon_tables.bin", testkit::weapon_tables_bin(d));
  dir.write("e_main.tbq", testkit::tbq_bytes({u"x"}));
  return Weapons_Init(dir.path().string());
}

// The shared game emptied: no explosions, projectiles, vehicles or peds, the
// player alive on foot at `at`.
inline Game& freshGame(std::array<int32_t, 3> at = {0, 0, 0}) {
  Game& game = TheGame();
  game.explosions.clear();
  game.projectiles = Projectiles{};
  game.vehicles.clear();
  game.peds.peds.clear();
  game.playerVehicle = -1;
  game.player = Player{};
  std::copy(at.begin(), at.end(), game.player.pos);
  game.task = PlayerTask{};
  game.enterExitPressed = false;
  game.deathState = Game::DeathState{};
  game.multiplayer.role = MultiplayerWorld::Off;
  game.explosionsHeld = false;
  game.collision = Collision{};
  RandInit(1);
  return game;
}

// A sample car at `at`, heading 0, appended to the game's vehicles.
inline Vehicle& addCar(Game& game, std::array<int32_t, 3> at) {
  std::vector<VehicleInfo> infos;
  EXPECT_TRUE(ParseVehicleInfos(testkit::vehicle_models_entry(std::vector{testkit::VehicleModelRecord::car()}), infos));
  Vehicle v;
  v.init(infos.at(0), 0, at.data(), 0, 0);
  v.id = game.nextVehicleId++;
  game.vehicles.push_back(v);
  return game.vehicles.back();
}

inline Pedestrians::Ped& addPed(Game& game, uint32_t key, std::array<int32_t, 3> at) {
  Pedestrians::Ped ped;
  ped.key = key;
  ped.type = 1;
  std::copy(at.begin(), at.end(), ped.body.pos);
  game.peds.peds.push_back(ped);
  return game.peds.peds.back();
}

}  // namespace combattest
