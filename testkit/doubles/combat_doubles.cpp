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

bool Weapons_Ok() { return Services().answer("Weapons_Ok"); }

int Weapons_DefaultAmmo(int) { return 0; }

void Weapons_PlayerFrame(Game&, bool fireHeld, int cycle, bool throwHeld) {
  LogCall("Weapons_PlayerFrame", {fireHeld, cycle, throwHeld});
}

void Weapons_NpcFrame(Game&, Player&, int, bool, uint32_t) {}

// The weapon a cop on foot draws is loaded.
void Weapon::reload() { LogCall("Weapon::reload", {type}); }

void Weapons_CosmeticShot(Game&, Player&, int weapon, uint32_t uid) {
  LogCall("Weapons_CosmeticShot", {weapon, uid});
}

const WeaponTables::WeaponRecord& Weapons_Info(int) {
  static const WeaponTables::WeaponRecord zero{};
  return zero;
}

void Weapons_RenderThrowArc(Game&) { LogCall("Weapons_RenderThrowArc"); }

WeaponManager::WeaponManager() {}

void WeaponManager::reset() {}

void WeaponManager::clearAll() {}

bool WeaponManager::give(int, int, bool) { return false; }

void WeaponManager::setUse(int, bool) {}

int WeaponManager::currentType() const { return 0; }

// A weapon in the slot when the test says so.
const Weapon* WeaponManager::current() const {
  static const Weapon someWeapon(0);
  return Services().answer("WeaponManager::current") ? &someWeapon : nullptr;
}

Weapon* WeaponManager::current() {
  static Weapon someWeapon(0);
  return Services().answer("WeaponManager::current") ? &someWeapon : nullptr;
}

MuzzleFlashes& TheMuzzleFlashes() {
  static MuzzleFlashes flashes;
  return flashes;
}

void BulletTraces::update() {}

void BulletTraces::render() { LogCall("BulletTraces::render"); }

void MuzzleFlashes::add(const int*, int16_t, int, int16_t) {}

void MuzzleFlashes::render() { LogCall("MuzzleFlashes::render"); }

void Projectiles::process(Game&) { LogCall("Projectiles::process"); }

void Projectiles::render(Game&) { LogCall("Projectiles::render"); }
