// Shots and blows of the weapons module: one trace finds the first thing
// along a shot's line and hits it, leaving a bullet trace and a muzzle
// flash; a melee blow strikes everything within reach in front of the
// attacker. Used by the firing code only (and its tests).
#pragma once

#include <cstdint>

class Game;
class Player;
class Weapon;

namespace shots {

// What a trace found.
enum HitKind : int { kHitWorld = 0, kHitPed = 1, kHitVehicle = 2, kHitPlayer = 3 };

struct Trace {
  const Weapon* weapon = nullptr;
  int32_t origin[3] = {};  // the shooter's position; the line starts 2 units above it
  int16_t* dir = nullptr;  // 4.12 aim direction, turned in place by the spread
  int32_t range = 0;       // 20.12
  int traceKind = 0;       // 0..2
  int damage = 0;
  int flashKind = -1;      // 0..4, -1 none
  Player* shooter = nullptr;  // null: the player
  uint32_t shooterKey = 0;
  bool worldOnly = false;  // a remote player's shot: nothing is hit
};

struct Result {
  int kind = kHitWorld;
  int index = -1;         // the ped's or the vehicle's list index
  bool worldHit = false;  // the line met the static world
  bool traced = false;    // false for a range below 1/100 unit
  int32_t start[3] = {};  // where the visible trace starts
  int32_t vector[3] = {};
};

// The squared distance / 4096 of point p (radius r) ahead of a along the
// 4.12 horizontal direction d, or -1 when it lies off the line, behind a or
// beyond the squared reach rsq.
int64_t cylinderDistance(const int32_t p[3], int32_t r, const int32_t a[3], const int16_t d[2], int64_t rsq);

Result traceAndFlash(Game& game, const Trace& trace);

// A melee blow; attacker null: the player.
void hitStuff(Game& game, Weapon& weapon, int strength, int vehicleDamage, int attackKind, Player* attacker,
              uint32_t attackerKey);

}  // namespace shots
