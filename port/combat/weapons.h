// Weapons: the weapon table as the game uses it, the player's weapon slots,
// the per-tick weapon frames, bullet traces and muzzle flashes.
#pragma once

#include <cstdint>
#include <string>

#include "game/lookups.h"

class Game;
class Player;
class Weapon;

// Loads weapon_tables.bin (and the weapon names); the result is kept as the
// flag that Weapons_Ok answers.
bool Weapons_Init(const std::string& dataDir);
bool Weapons_Ok();
// The ammunition a weapon type comes with; 0 outside the table.
int Weapons_DefaultAmmo(int type);

// The player's weapon for this tick: fire held, slot change by -1/+1, throw
// button held.
void Weapons_PlayerFrame(Game& game, bool fireHeld, int cycle, bool throwHeld);
// A pedestrian body's weapon for this tick, before its Player::act.
void Weapons_NpcFrame(Game& game, Player& body, int weapon, bool shoot, uint32_t uid);
// A shot of a remote player's body, shown without effect.
void Weapons_CosmeticShot(Game& game, Player& body, int weapon, uint32_t uid);
// The record of a weapon type 0..27, else the zero record.
const WeaponTables::WeaponRecord& Weapons_Info(int type);
// Draws the arc of a throw being charged.
void Weapons_RenderThrowArc(Game& game);

// The player's weapon slots.
class WeaponManager {
 public:
  // Removes every weapon but the unarmed slot, also while weapons are locked.
  void clearAll();
  // Gives a weapon or adds ammunition; false when refused.
  bool give(int type, int ammo, bool select);
  // Marks a weapon's use flag.
  void setUse(int type, bool used);
  // The weapon of the current slot; null when the slot is empty.
  const Weapon* current() const;
  // The weapon type of the current slot (0 unarmed).
  int currentType() const;
};

// The short-lived lines of fired bullets.
class BulletTraces {
 public:
  static constexpr int kSlots = 16;
  void update();
  void render();

  int count = 0;
};

// The flashes at the muzzles of this tick's shots.
class MuzzleFlashes {
 public:
  static constexpr int kMax = 8;
  void add(const int* pos, int16_t heading, int kind, int16_t size);
  void render();

  int count = 0;
};

// The one set of muzzle flashes.
MuzzleFlashes& TheMuzzleFlashes();
