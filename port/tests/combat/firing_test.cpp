// The player's weapon frame tick by tick: the fire rate of a held trigger,
// empty weapons, the spin-up gun, shotguns, throws and the vehicle; the
// bullet traces and muzzle flashes the shots leave.
#include <gtest/gtest.h>

#include <vector>

#include "firing_scene.h"

namespace {

using firingscene::kUnit;

class Firing : public firingscene::Scene {
 protected:
  // The frame keeps its trigger latch and throw between ticks: two idle
  // frames leave none from an earlier test.
  void SetUp() override {
    Scene::SetUp();
    frame(false);
    frame(false);
  }

  void frame(bool fire, bool throwing = false) { Weapons_PlayerFrame(game, fire, 0, throwing); }

  // The ticks (from 0) on which the current weapon's ammo dropped.
  std::vector<int> shotTicks(int ticks, bool fire = true) {
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
      const int before = game.weapons.current()->ammo;
      frame(fire);
      if (game.weapons.current()->ammo < before) out.push_back(t);
    }
    return out;
  }
};

// Timers count 1/60 s and drop by 2 a tick: a fire delay of 12 shoots every
// 6 ticks, and each shot started from the ready state draws one number.
TEST_F(Firing, AHeldTriggerShootsAtTheFireDelay) {
  arm(2, 5, 50);
  RandInit(11);
  EXPECT_EQ(shotTicks(30), (std::vector<int>{0, 6, 12, 18, 24}));
  EXPECT_EQ(firingscene::draws32Since(11), 5);
  EXPECT_EQ(game.bulletTraces.liveCount(), 5);  // the tick ages them, not the frame
}

// An empty firearm clicks and is blocked for 50/60 s; let go, the player
// switches to the best weapon left.
TEST_F(Firing, AnEmptyWeaponClicksAndBlocksFiring) {
  arm(2, 5, 0);
  frame(true);
  const Weapon& w = *game.weapons.current();
  EXPECT_EQ(w.state, Weapon::kEmptyClick);
  EXPECT_EQ(w.timer, 50);
  for (int t = 1; t < 25; ++t) {
    frame(true);
    EXPECT_EQ(w.state, Weapon::kEmptyClick) << t;
    EXPECT_LT(w.timer, 50) << t;
  }
  frame(true);  // ready again and at once clicking anew
  EXPECT_EQ(w.timer, 50);
  frame(false);
  EXPECT_EQ(game.weapons.currentSlot, 0);
}

// The spin-up gun gains 2 a call and loses 1 a tick: its first shot comes on
// the tenth tick of a held trigger; let go, the spin winds down a step a tick.
TEST_F(Firing, TheSpinUpGunSpinsBeforeItsFirstShot) {
  arm(5, 15, 50);
  const std::vector<int> shots = shotTicks(10);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.front(), 9);
  const int spin = game.weapons.current()->spin;
  EXPECT_EQ(spin, 9);
  frame(false);
  frame(false);
  EXPECT_EQ(game.weapons.current()->spin, spin - 2);
}

// A shotgun fires three pellets as the player, straight and 5 degrees to
// either side, with one flash; kind 1 traces live one tick.
TEST_F(Firing, AShotgunFiresThreePellets) {
  arm(4, 10, 50);
  frame(true);
  ASSERT_EQ(game.bulletTraces.liveCount(), 3);
  const auto& s = game.bulletTraces.slots;
  EXPECT_EQ(s[0].vector[0], 0);
  EXPECT_EQ(s[1].vector[0], (-357 * 40 * kUnit) >> 12);  // (0, 4096) turned by +5 degrees: x = -357
  EXPECT_EQ(s[2].vector[0], (357 * 40 * kUnit) >> 12);
  EXPECT_EQ(TheMuzzleFlashes().count, 1);
  EXPECT_EQ(TheMuzzleFlashes().flashes[0].kind, 0);
  game.bulletTraces.update();
  EXPECT_EQ(game.bulletTraces.liveCount(), 0);
}

// A throw charges by 0, 1, 2, ... a tick: 10 ticks give 45, 17 and more the
// full 128; release throws with that power and takes one ammo.
TEST_F(Firing, AThrowChargesAndThrowsWithItsPower) {
  game.weapons.create(8, 20, 5);
  game.weapons.special = 8;
  EXPECT_EQ(Weapons_ThrowPower(), -1);
  for (int t = 0; t < 10; ++t) frame(false, true);
  EXPECT_EQ(Weapons_ThrowPower(), 45);
  frame(false, false);
  EXPECT_EQ(Weapons_ThrowPower(), -1);
  EXPECT_EQ(game.player.throwPower, 45);
  Weapon& w = *game.weapons.slot(8);
  EXPECT_EQ(w.ammo, 4);
  EXPECT_EQ(w.state, Weapon::kFired);

  for (int t = 0; t < 100 && w.state != Weapon::kReady; ++t) frame(false);
  for (int t = 0; t < 16; ++t) frame(false, true);
  EXPECT_EQ(Weapons_ThrowPower(), 120);
  frame(false, true);
  EXPECT_EQ(Weapons_ThrowPower(), 128);
  frame(false, true);
  EXPECT_EQ(Weapons_ThrowPower(), 128);

  game.playerVehicle = 0;  // got into a car: the charge is dropped
  vehicle(0, 0);
  frame(false, false);
  EXPECT_EQ(Weapons_ThrowPower(), -1);
  EXPECT_EQ(w.ammo, 4);
}

// In a vehicle the player never fires; an emptied weapon still switches,
// keeping to slots 0, 2 and 4.
TEST_F(Firing, InAVehicleNothingFiresButEmptyWeaponsSwitch) {
  vehicle(0, 20);
  game.playerVehicle = 0;
  game.weapons.create(2, 5, 30);
  arm(3, 6, 50);
  EXPECT_TRUE(shotTicks(10).empty());
  game.weapons.current()->ammo = 0;
  frame(true);
  EXPECT_EQ(game.weapons.currentSlot, 2);
}

// A ped's pistol hurts the player at its fire rate; a weapon a ped cannot
// use clears what the body shows.
TEST_F(Firing, APedFiresItsPistolAtThePlayer) {
  Pedestrians::Ped& cop = ped(0, 10);
  cop.body.aim[1] = -4096;
  const uint32_t key = cop.key;
  Weapon pistol(5);
  pistol.addAmmo(-1);
  for (int t = 0; t < 12; ++t) Weapons_NpcFrame(game, game.peds.peds[0].body, pistol, true, key);
  EXPECT_EQ(game.player.health, 127 - 2 * 20);  // ticks 0 and 6
  EXPECT_EQ(game.peds.peds[0].body.aiming, 1);
  EXPECT_EQ(game.peds.peds[0].body.weaponKind, 5u);

  Weapon rifle(13);
  Weapons_NpcFrame(game, game.peds.peds[0].body, rifle, true, key);
  EXPECT_EQ(game.peds.peds[0].body.weaponKind, 0u);
  EXPECT_EQ(game.peds.peds[0].body.aimWalkSpeed, 4096);
  EXPECT_EQ(game.player.health, 127 - 2 * 20);
}

// A remote player's shot shows a trace and a flash but hits nothing.
TEST_F(Firing, ACosmeticShotHitsNothing) {
  ped(0, 8);
  Pedestrians::Ped& remote = ped(0, -2);
  remote.body.aim[1] = 4096;
  Weapons_CosmeticShot(game, remote.body, 5, remote.key);
  EXPECT_EQ(game.peds.peds[0].body.health, 127);
  EXPECT_EQ(game.bulletTraces.liveCount(), 1);
  EXPECT_EQ(TheMuzzleFlashes().count, 1);
  Weapons_CosmeticShot(game, remote.body, 16, remote.key);  // no shot for types above 15
  EXPECT_EQ(game.bulletTraces.liveCount(), 1);
}

// ---- traces and flashes ---------------------------------------------------------------

TEST_F(Firing, TracesRunToTheirHeadAndDieWithTheirLifetime) {
  BulletTraces& traces = game.bulletTraces;
  const int32_t tail[3] = {0, 0, 0}, vector[3] = {400, -800, 1203};
  traces.add(tail, vector, 1);  // lifetime 1
  traces.add(tail, vector, 0);  // lifetime 4
  traces.add(tail, vector, 3);  // no such kind
  EXPECT_EQ(traces.liveCount(), 2);
  EXPECT_EQ(traces.slots[1].step[2], 300);
  traces.update();
  EXPECT_FALSE(traces.slots[0].live);
  EXPECT_EQ(traces.slots[0].tail[0], 0);  // gone without moving
  EXPECT_EQ(traces.slots[1].tail[0], 100);
  EXPECT_EQ(traces.slots[1].vector[1], -600);
  EXPECT_EQ(traces.slots[1].tail[2] + traces.slots[1].vector[2], 1203);  // the head stays
  for (int i = 0; i < 3; ++i) traces.update();
  EXPECT_EQ(traces.liveCount(), 0);

  for (int i = 0; i < 17; ++i) traces.add(tail, vector, 2);
  EXPECT_EQ(traces.liveCount(), 16);
}

// A flash's size is drawn once, on its first use, with up to 0.1 unit of
// jitter; the ninth flash of a tick is dropped.
TEST_F(Firing, AFlashDrawsItsSizeOnceWhenFirstUsed) {
  MuzzleFlashes& flashes = TheMuzzleFlashes();
  const int pos[3] = {kUnit, 2 * kUnit, 0};
  RandInit(5);
  flashes.add(pos, 16384, 4, 4096);  // a quarter turn: along +x
  flashes.add(pos, 0, -1, 4096);     // no flash
  EXPECT_EQ(flashes.count, 1);
  EXPECT_EQ(firingscene::drawsNonCritical32Since(5), 0);
  RandInit(5);
  MuzzleFlashes::Quad q;
  ASSERT_TRUE(flashes.quad(0, q));
  EXPECT_EQ(firingscene::drawsNonCritical32Since(5), 2);
  const int32_t width = flashes.flashes[0].width, length = flashes.flashes[0].length;
  EXPECT_NEAR(width, 4096, 410);
  EXPECT_NEAR(length, 20480, 410);
  EXPECT_NEAR(q.forward[0], 1.0f, 1e-4f);
  EXPECT_NEAR(q.centre[0], 1.0f + float(length) / kUnit, 1e-3f);
  EXPECT_NEAR(q.halfWidth, 2.0f * float(width) / kUnit, 1e-5f);
  RandInit(5);
  ASSERT_TRUE(flashes.quad(0, q));
  EXPECT_EQ(firingscene::drawsNonCritical32Since(5), 0);
  EXPECT_EQ(flashes.flashes[0].width, width);
  EXPECT_FALSE(flashes.quad(1, q));

  for (int i = 0; i < 9; ++i) flashes.add(pos, 0, 2, 4096);
  EXPECT_EQ(flashes.count, 8);
}

}  // namespace
