// Doubles of the weapon HUD and wheel, the player's weapons and the
// projectiles.
#include "combat/projectiles.h"
#include "combat/weaponhud.h"
#include "combat/weapons.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

bool WeaponHud_Init(const std::string&) {
  LogCall("WeaponHud_Init");
  return Services().answer("WeaponHud_Init");
}

void WeaponHud_Shutdown() { LogCall("WeaponHud_Shutdown"); }

bool WeaponHud_Key(Game&, int scancode) {
  LogCall("WeaponHud_Key", {scancode});
  return Services().answer("WeaponHud_Key");
}

void WeaponHud_Render(Game&, int, int) { LogCall("WeaponHud_Render"); }

bool WeaponHud_WheelOpen() {
  LogCall("WeaponHud_WheelOpen");
  return Services().answer("WeaponHud_WheelOpen");
}

bool Weapons_Init(const std::string&) { return false; }

bool Weapons_Ok() { return false; }

int Weapons_DefaultAmmo(int) { return 0; }

void Weapons_PlayerFrame(Game&, bool fireHeld, int cycle, bool throwHeld) {
  LogCall("Weapons_PlayerFrame", {fireHeld, cycle, throwHeld});
}

void Weapons_NpcFrame(Game&, Player&, int, bool, uint32_t) {}

void Weapons_RenderThrowArc(Game&) {}

void WeaponManager::clearAll() {}

bool WeaponManager::give(int, int, bool) { return false; }

void WeaponManager::setUse(int, bool) {}

int WeaponManager::currentType() const { return 0; }

void BulletTraces::update() {}

void BulletTraces::render() {}

void MuzzleFlashes::add(const int*, int16_t, int, int16_t) {}

void MuzzleFlashes::render() {}

void Projectiles::process(Game&) { LogCall("Projectiles::process"); }

void Projectiles::render(Game&) {}
