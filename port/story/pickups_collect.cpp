// Making pickups and giving them to the player, kept apart from the tick and
// drawing.
#include "story/pickups.h"

#include <algorithm>
#include <cstdlib>

#include "audio/sound.h"
#include "combat/weapons.h"
#include "game/game.h"
#include "world/collision.h"

// Indexed by pickup type. typeFromWeapon scans it front to back, so a weapon listed under two
// types maps to the lower type.
const int8_t kPickupWeapon[32] = {0, 0,  0,  0,  2,  3,  4,  5,  7,  6,  8, 9, 10, 11, 12, 13,
                                  14, 15, 16, 17, 20, 21, 22, 23, 18, 0, 0, 0, 0,  0,  1,  19};

namespace {

// Indexed by pickup type. A -1 entry makes add and worldRecordOk refuse that type, except type 0,
// whose sprite comes from moneySprite instead.
constexpr int kSprites[32] = {-1, 1,  2,  3,  18, 9,  14, 4,  25, 26, 5,  27, 6,  28, 29, 7,
                              30, 8,  19, 10, 11, 12, 31, 32, 16, -1, -1, -1, -1, -1, 16, 33};
constexpr int32_t kUnit = 4096;
constexpr int kFullHealth = 127;

// A wanted level still in its grace period counts as none, so a bribe is then neither eligible nor
// used up.
int wantedLevel(const Game& game) { return game.wanted.inGrace() ? 0 : game.wanted.level; }

bool playerDown(const Game& game) { return game.player.dead || game.arrest.busted; }

void playSound() { TheSound().playResident(Pickups::kSample, 127); }

}  // namespace

// The test runs per axis in 64 bits, so the difference of two distant 32-bit coordinates cannot
// overflow. On foot the limits are 8192, 8192 and 16384; from a vehicle they are 16384, 16384 and
// 32768. A point 9000 off in x fails on foot but passes from a vehicle.
bool Pickups_WithinReach(const int32_t* a, const int32_t* b, bool fromVehicle) {
  const int64_t scale = fromVehicle ? 2 : 1;
  const int64_t limits[3] = {2 * kUnit * scale, 2 * kUnit * scale, 4 * kUnit * scale};
  for (int i = 0; i < 3; ++i)
    if (std::llabs(int64_t{a[i]} - b[i]) > limits[i]) return false;
  return true;
}

// Cell 3, 7 gives 307; keys stay distinct only while cy lies in 0..99.
int32_t Pickups::cellKeyOf(const int32_t* pos) {
  int cx = 0, cy = 0;
  Collision::cellOfPos(pos[0], pos[1], cx, cy);
  return cx * 100 + cy;
}

int Pickups::typeInfo(int type) { return type >= 0 && type < 32 ? kSprites[type] : -1; }

int Pickups::weaponFromType(int type) { return type >= 0 && type < 32 ? kPickupWeapon[type] : 0; }

int Pickups::typeFromWeapon(int weapon) {
  // Weapon 0 or below maps to no type, even though several types list 0.
  if (weapon <= 0) return -1;
  for (int t = 0; t < 32; ++t)
    if (kPickupWeapon[t] == weapon) return t;
  return -1;
}

void Pickups::setState(Pickup& p, uint8_t state) {
  p.state = state;
  // Fading starts only from 0, so a pickup already fading, or gone at -1, keeps its fade value.
  if ((state == kTaken || state == kLeaving) && p.fade == 0) p.fade = 1;
}

// Timers count down, so the live timed pickup with the smallest timer is the closest to expiring.
// Permanent pickups (-1) are never chosen. The pickup is only marked leaving, so the list does not
// shrink here.
bool Pickups::forceFree() {
  Pickup* oldest = nullptr;
  for (Pickup& p : pickups)
    if (p.state == kLive && p.timer != -1 && (!oldest || p.timer < oldest->timer)) oldest = &p;
  if (!oldest) return false;
  setState(*oldest, kLeaving);
  return true;
}

Pickups::Pickup* Pickups::add(int type, const int* pos, int amount, int16_t timer) {
  const int room = freeRoom();
  // With four or fewer places free, an old timed pickup is sent away to make room for later adds.
  // This add still goes ahead while any place is left, and is refused only at none.
  if (room <= 4) forceFree();
  if (room <= 0) return nullptr;
  if (type != 0 && typeInfo(type) < 0) return nullptr;
  Pickup p;
  p.id = nextId_++;
  p.type = type;
  // Money of 50 gets sprite 0, money of 100 gets sprite 34.
  p.sprite = type == 0 ? moneySprite(amount) : typeInfo(type);
  std::copy(pos, pos + 3, p.pos);
  p.timer = timer;
  p.amount = amount;
  // Only type 3 can be reached from a vehicle; see touching.
  p.inVehicle = type == 3;
  p.cellKey = cellKeyOf(p.pos);
  pickups.push_back(p);
  return &pickups.back();
}

// ---------------------------------------------------------------------------
// Touching and collecting.

bool Pickups::touching(const Game& game, const Pickup& p) {
  if (playerDown(game)) return false;
  const bool inVehicle = game.playerVehicle >= 0;
  // In a vehicle only pickups flagged inVehicle count, and the reach box doubles.
  if (inVehicle && !p.inVehicle) return false;
  int32_t focus[3];
  game.focus(focus);
  return Pickups_WithinReach(focus, p.pos, inVehicle);
}

bool Pickups::giveWeaponOf(Game& game, int type, int amount) {
  const int w = weaponFromType(type);
  if (w == 0) return false;
  if (game.giveWeapon(w, amount, false)) return true;
  // Once the plain give fails, a weapon already held in any slot is not given again.
  for (const auto& held : game.weapons.slots)
    if (held && held->type == w) return false;
  const int slot = weaponrec::slot(Weapons_Info(w));
  // Only for slots 2 to 5, and only when the held weapon has a lower type number, is the give
  // retried with its last argument true.
  if (slot < 2 || slot > 5) return false;
  const Weapon* held = game.weapons.slots[size_t(slot)].get();
  return held && held->type < w && game.giveWeapon(w, amount, true);
}

bool Pickups::giveEffect(Game& game, int type, int amount) {
  bool given = false;
  switch (type) {
    case 0:
      // A negative amount from a cell record gives nothing rather than
      // wrapping to a fortune.
      game.giveMoney(static_cast<unsigned>(std::max(amount, 0)));
      game.stats.add(StatField::moneyPickedUp, static_cast<uint32_t>(std::max(amount, 0)));
      given = true;
      break;
    case 1:
      // Health 127 gives nothing; 126 or less is set back to 127.
      given = game.player.health <= kFullHealth - 1;
      if (given) game.player.health = kFullHealth;
      break;
    case 2:
      given = game.player.armour <= kFullHealth - 1;
      if (given) game.player.giveArmour(kFullHealth);
      break;
    case 3:
      given = wantedLevel(game) != 0;
      if (given) game.wanted.forceDropWantedLevel(true);
      break;
    default:
      given = giveWeaponOf(game, type, amount);
  }
  if (given) playSound();
  return given;
}

// Money leaves whatever happened. Any other pickup that gave nothing stays live and untouched, to
// be tried again. A given pickup comes back after kRespawnTimer when it is health, armour, a bribe
// or permanent; a timed weapon leaves.
bool Pickups::collect(Game& game, Pickup& p) {
  const bool given = giveEffect(game, p.type, p.amount);
  if (p.type == 0) {
    setState(p, kLeaving);
    return false;
  }
  if (!given) return false;
  const bool respawns = p.type <= 3 || p.timer == -1;
  if (!respawns) {
    setState(p, kLeaving);
    return false;
  }
  setState(p, kTaken);
  p.timer = kRespawnTimer;
  return true;
}

// Mirrors giveEffect without changing anything.
bool Pickups::eligible(const Game& game, const Pickup& p) {
  switch (p.type) {
    case 0:
      return p.amount > 0;
    case 1:
      return game.player.health <= kFullHealth - 1;
    case 2:
      return game.player.armour <= kFullHealth - 1;
    case 3:
      return wantedLevel(game) != 0;
    default:
      break;
  }
  const int w = weaponFromType(p.type);
  // For weapons: none without the weapon table, a slot over 10 always takes, a negative slot never
  // does, and an empty slot takes.
  if (w == 0 || !Weapons_Ok()) return false;
  const int slot = weaponrec::slot(Weapons_Info(w));
  if (slot > 10) return true;
  if (slot < 0) return false;
  const Weapon* held = game.weapons.slots[size_t(slot)].get();
  if (!held) return true;
  const bool swappable = slot >= 2 && slot <= 5;
  const int32_t maxAmmo = weaponrec::maxAmmo(Weapons_Info(w));
  // A held melee weapon or taser takes the same weapon only if its max ammo is not -1. A held gun
  // with no ammo takes anything. The same gun takes more until its ammo equals maxAmmo, and a
  // different one is taken only in swappable slots 2 to 5.
  if (held->type <= kWeaponLastMelee || held->type == kWeaponTaser)
    return held->type == w ? maxAmmo != -1 : swappable;
  if (held->ammo == 0) return true;
  return held->type == w ? held->ammo != maxAmmo : swappable;
}

