/*
 * Drives the taser through three modes kept in the low bits of Weapon::taserFlags: idle, flying
 * and hooked. Tazer_Fire launches a cartridge projectile and enters flying, and
 * Tazer_CartridgeHitPed records the ped it touches. Tazer_Update then switches to hooked and
 * shocks that ped once per electrocution cycle while the trigger is held, charge lasts and the ped
 * stays in reach, setting it on fire at kIgniteShock. Charge recovers on idle ticks and is drained
 * by Tazer_Wire while hooked. Tazer_Update raises kWireLive for the frame, and Tazer_Wire consumes
 * it to lay out the wire and its jagged arc in world units for Tazer_RenderWire.
 */
#include "combat/taser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "combat/fire.h"
#include "base/fixedpoint.h"
#include "game/game.h"
#include "base/random.h"

namespace {

using namespace taser;

constexpr int32_t kUnit = 4096;
constexpr int kElectrocution = 16;    // the ped animation of a shock
constexpr int32_t kNoSpritesCycle = 15;
constexpr int32_t kMinTargetOffset = 204;

// ---- The cartridge is a projectile and the burning ped a fire ---------------

uint32_t launchCartridge(Game& game, const int32_t* from, const int32_t* velocityPerTick) {
  return game.projectiles.fireTazer(game, from, velocityPerTick);
}

// The cartridge's position when it still flies.
bool cartridgeAt(Game& game, uint32_t key, int32_t* pos) {
  if (key == 0) return false;
  const Projectiles::Projectile* cartridge = game.projectiles.find(key);
  if (!cartridge) return false;
  std::copy_n(cartridge->position, 3, pos);
  return true;
}

void retractCartridge(Game& game, uint32_t key) { game.projectiles.expire(key); }

void setPedOnFire(Game& game, uint32_t pedKey) { Fires_SetPedOnFire(game, pedKey); }

// -----------------------------------------------------------------------------

void setMode(Weapon& w, uint8_t mode) { w.taserFlags = uint8_t((w.taserFlags & ~kModeMask) | mode); }

// Keeps four bits of n in bits 3 to 6: n = 6 stores 0x30, and n = 16 wraps to 0.
void setShocks(Weapon& w, int n) {
  w.taserFlags = uint8_t((w.taserFlags & ~kShockMask) | ((n << kShockShift) & kShockMask));
}

// Ticks of one electrocution cycle of the ped animation.
int32_t shockCycle(const Game& game) {
  const int frames = game.pedSprites.numFrames(kElectrocution);
  const int rate = game.pedSprites.rate(kElectrocution);
  if (frames <= 0 || rate <= 0) return kNoSpritesCycle;
  // The cycle is frames * 256 / rate ticks, at least 1. For example, 8 frames at rate 128 give 16
  // ticks.
  return std::max<int32_t>(1, int32_t(int64_t{frames} * 256 / rate));
}

int32_t taserDamage() { return weaponrec::damage(Weapons_Info(kWeaponTaser)); }

// The player's taser when he holds it.
Weapon* playerTaser(Game& game) {
  Weapon* w = game.weapons.current();
  return w && w->type == kWeaponTaser ? w : nullptr;
}

// A negative charge restarts at 1; otherwise the charge rises one point per idle tick up to
// kFullCharge. From 0 it takes two idle ticks to reach the 2 that firing and shocking need.
void recoverCharge(Weapon& w) {
  if (w.taserCharge < 0)
    w.taserCharge = 1;
  else
    w.taserCharge = std::min(w.taserCharge + 1, kFullCharge);
}

bool beyondReach(const Game& game, const Pedestrians::Ped& ped) {
  const int64_t dx = int64_t{ped.body.pos[0]} - game.player.pos[0];
  const int64_t dy = int64_t{ped.body.pos[1]} - game.player.pos[1];
  const int64_t dz = int64_t{ped.body.pos[2]} - game.player.pos[2];
  const uint64_t d2 = uint64_t(dx * dx) + uint64_t(dy * dy) + uint64_t(dz * dz);
  const int64_t reach = int64_t{weaponrec::range(Weapons_Info(kWeaponTaser))} + kUnit;
  // Compares the true distance, found by integer square root, with the taser's range plus one
  // unit; a negative reach always counts as out of reach.
  return reach < 0 || fixedpoint::isqrtU64(d2) > uint64_t(reach);
}

void unhook(Weapon& w) {
  w.hookedPed = 0;
  w.cartridgeKey = 0;
  setMode(w, kIdle);
  w.shockTimer = 0;
}

// The sparks, buzz and smoke of the current between two shocks.
void buzz(Game& game, Weapon& w, const Pedestrians::Ped& ped) {
  --w.shockTimer;
  TheSound().objectEvent(ped.key | 0x40000000u, ped.body.pos, 103, 127, 200);
  w.taserFlags |= kWireLive;
  const short dir[3] = {short(int(Rand32NonCritical(4096)) - 2048), short(int(Rand32NonCritical(4096)) - 2048),
                        2048};
  game.addSpark(ped.body.pos, dir, 16, false, 0, true, 287, 736, 4096);
  const int n = shocks(w);
  // Steam appears only for shock counts 1 to 5, on ticks where Rand16Critical(3) returns 0.
  if (n >= 1 && n <= 5 && Rand16Critical(3) == 0) game.addSteamCloud(ped.body.pos, 10570, 4096);
}

// A taser hit on a ped and the crime it is; the hit may change the ped
// list, so the ped is looked up again for the crime.
void shockHit(Game& game, Pedestrians::Ped& ped, int damage) {
  const uint32_t key = ped.key;
  game.peds.fireHit(game, ped, damage, game.player.pos);
  if (Pedestrians::Ped* again = game.peds.find(key)) game.pedCrime(*again, 3);
}

void shockOrRelease(Game& game, Weapon& w, Pedestrians::Ped& ped, bool triggerHeld) {
  // Releasing the trigger, a charge below 2 or leaving reach ends the hook with a final
  // zero-damage hit, which still records the crime.
  if (!triggerHeld || w.taserCharge < 2 || beyondReach(game, ped)) {
    shockHit(game, ped, 0);
    unhook(w);
    return;
  }
  const uint32_t key = ped.key;
  shockHit(game, ped, taserDamage());
  w.shockTimer = shockCycle(game);
  const int n = shocks(w);
  // The hook itself is shock 0, and each later cycle adds one while the count is at most
  // kIgniteShock. The ped therefore catches fire when the count reaches 6, the count then stops at
  // 7, and later shocks only do damage.
  if (n <= kIgniteShock) {
    setShocks(w, n + 1);
    if (n + 1 == kIgniteShock) setPedOnFire(game, key);
  }
  w.taserFlags |= kWireLive;
}

void hookedTick(Game& game, Weapon& w, Pedestrians::Ped& ped, bool triggerHeld) {
  if (w.shockTimer > 0)
    buzz(game, w, ped);
  else
    shockOrRelease(game, w, ped, triggerHeld);
}

void flyingTick(Game& game, Weapon& w, bool triggerHeld) {
  int32_t at[3];
  // Runs only while no hooked ped is found. A cartridge still in flight with the trigger held
  // keeps the wire drawn; anything else retracts it and returns to idle.
  if (cartridgeAt(game, w.cartridgeKey, at) && triggerHeld) {
    w.taserFlags |= kWireLive;
    return;
  }
  w.hookedPed = 0;
  retractCartridge(game, w.cartridgeKey);
  w.cartridgeKey = 0;
  setMode(w, kIdle);
}

}  // namespace

void Tazer_Fire(Game& game, Weapon& weapon, bool) {
  // The bool argument is ignored. Charge is checked here but not spent; Tazer_Wire drains it while
  // hooked.
  if (weapon.state != Weapon::kReady || mode(weapon) != kIdle || weapon.taserCharge < 2) return;
  TheSound().playerEvent(100, 60, 200);

  int32_t dir[3] = {game.player.aim[0], game.player.aim[1], game.player.aim[2]};
  int32_t target[3];
  int health = 0;
  if (game.targeting.targetInfo(game, target, health)) {
    const int64_t dx = int64_t{target[0]} - game.player.pos[0];
    const int64_t dy = int64_t{target[1]} - game.player.pos[1];
    const int64_t dz = int64_t{target[2]} - game.player.pos[2];
    // The shot aims straight at the target only when the summed x and y distance exceeds
    // kMinTargetOffset; otherwise the player's aim is kept.
    if (std::llabs(dx) + std::llabs(dy) > kMinTargetOffset && float(dx * dx + dy * dy + dz * dz) >= 1.0f)
      fixedpoint::spatialUnit4096F(dx, dy, dz, dir);
  }

  const int32_t from[3] = {game.player.pos[0], game.player.pos[1], game.player.pos[2] + 2 * kUnit};
  int32_t velocity[3];
  // Launch speed is 2.5 times the 4.12 direction per tick: a direction component of 4096 gives
  // 10240, 2.5 units a tick.
  for (int i = 0; i < 3; ++i) velocity[i] = int32_t((int64_t{5} * dir[i]) >> 1);
  weapon.cartridgeKey = launchCartridge(game, from, velocity);
  setMode(weapon, kFlying);
  setShocks(weapon, 0);
  weapon.setState(Weapon::kFired, 0);
}

bool Tazer_CartridgeHitPed(Game& game, uint32_t pedKey, const int*) {
  if (pedKey == 0) return false;
  Weapon* w = playerTaser(game);
  Pedestrians::Ped* ped = game.peds.find(pedKey);
  // Hooks only when the player holds the taser and is alive, and the ped is on foot and on the
  // ground; the velocity argument is unused. The mode stays kFlying until Tazer_Update finds
  // hookedPed.
  if (!w || !ped || game.player.dead || ped->vehicle != 0 || !ped->body.onGround) return false;
  w->hookedPed = pedKey;
  shockHit(game, *ped, taserDamage());
  w->shockTimer = shockCycle(game);
  return true;
}

void Tazer_Update(Game& game, Weapon& weapon, bool triggerHeld) {
  // kWireLive is cleared first and set again by this tick's branches, so Tazer_Wire must run after
  // Tazer_Update in the same frame.
  weapon.taserFlags &= uint8_t(~kWireLive);
  Pedestrians::Ped* ped = weapon.hookedPed ? game.peds.find(weapon.hookedPed) : nullptr;
  if (ped) {
    if (mode(weapon) == kFlying) setMode(weapon, kHooked);
    if (mode(weapon) == kHooked) hookedTick(game, weapon, *ped, triggerHeld);
  } else if (mode(weapon) == kFlying) {
    flyingTick(game, weapon, triggerHeld);
  } else if (mode(weapon) == kHooked) {
    unhook(weapon);
  }
  // Charge recovers on every idle tick, including the tick that just unhooked.
  if (mode(weapon) == kIdle) recoverCharge(weapon);
}

// ---- The wire ----------------------------------------------------------------

namespace {

void toUnits(const int64_t* p, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = float(p[i]) / 4096.0f;
}

// Shifts a point sideways along a 4.12 perpendicular by a random amount of
// up to 0.2 units either way.
void jitterSideways(int64_t* p, const int32_t* perpendicular) {
  // With values below 1638 this gives -819 to 818, about 0.2 unit either way; only x and y move.
  const int64_t r = int64_t(Rand32NonCritical(1638)) - 819;
  p[0] += (r * perpendicular[0]) >> 12;
  p[1] += (r * perpendicular[1]) >> 12;
}

void buildArc(const Game& game, Weapon& w) {
  // count is n + 10, so 10 to 29 points when n stays below 20, which matches the renderer's cap of
  // 29. Odd points lie at fraction i / count along the wire, shifted up to half a unit sideways.
  // Even points repeat the point before, and the first and last points are the wire's ends.
  const int n = int(Rand16NonCritical(20));
  const int count = n + 10;
  w.arcCount = count;
  static constexpr uint16_t kColours[3] = {0x7DEF, 0x7FFF, 0x3FFF};
  w.arcColour = kColours[game.tickCount % 3];
  const float* from = w.wire[0];
  const float* to = w.wire[1];
  const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float u[3] = {len > 0 ? d[0] / len : 0.0f, len > 0 ? d[1] / len : 0.0f, 0.0f};
  const float side[2] = {-u[1], u[0]};
  std::copy_n(from, 3, w.arc[0]);
  for (int i = 1; i < count - 1; ++i) {
    if (i % 2 == 0) {
      std::copy_n(w.arc[i - 1], 3, w.arc[i]);
      continue;
    }
    const float t = float(i) / float(count);
    const float shift = float(int(Rand32NonCritical(4096)) - 2048) / 4096.0f;
    w.arc[i][0] = from[0] + d[0] * t + side[0] * shift;
    w.arc[i][1] = from[1] + d[1] * t + side[1] * shift;
    w.arc[i][2] = from[2] + d[2] * t;
  }
  std::copy_n(to, 3, w.arc[count - 1]);
}

}  // namespace

void Tazer_Wire(Game& game, Weapon& weapon) {
  weapon.wireValid = 0;
  if (!(weapon.taserFlags & kWireLive) || game.playerVehicle >= 0) return;
  int64_t from[3] = {game.player.pos[0], game.player.pos[1], int64_t{game.player.pos[2]} + 2 * kUnit};
  int64_t to[3] = {};
  const bool hooked = mode(weapon) == kHooked;
  if (hooked) {
    // Each hooked frame with a live wire drains one charge, never below 1. Once the charge falls
    // under 2, the next shock tick releases the ped.
    weapon.taserCharge = std::max(1, weapon.taserCharge - 1);
    const Pedestrians::Ped* ped = weapon.hookedPed ? game.peds.find(weapon.hookedPed) : nullptr;
    if (!ped) {
      weapon.taserFlags &= uint8_t(~kWireLive);
      return;
    }
    for (int i = 0; i < 3; ++i) to[i] = ped->body.pos[i];
    const double dx = double(to[0] - from[0]), dy = double(to[1] - from[1]), dz = double(to[2] - from[2]);
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    int32_t perpendicular[2] = {0, 0};
    if (len > 0) {
      const auto ux = int32_t(std::lround(dx * 4096.0 / len));
      const auto uy = int32_t(std::lround(dy * 4096.0 / len));
      perpendicular[0] = -uy;
      perpendicular[1] = ux;
    }
    jitterSideways(from, perpendicular);
    jitterSideways(to, perpendicular);
  } else {
    int32_t at[3];
    if (!cartridgeAt(game, weapon.cartridgeKey, at)) {
      weapon.taserFlags &= uint8_t(~kWireLive);
      return;
    }
    for (int i = 0; i < 3; ++i) to[i] = at[i];
  }
  toUnits(from, weapon.wire[0]);
  toUnits(to, weapon.wire[1]);
  weapon.arcCount = 0;
  if (hooked) buildArc(game, weapon);
  // Cleared after use, so a second call without a new Tazer_Update leaves wireValid at 0.
  weapon.taserFlags &= uint8_t(~kWireLive);
  weapon.wireValid = 1;
}
