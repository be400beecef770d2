// Doubles of the weapon HUD and wheel, the player's weapons and the
// projectiles.
#include "combat/projectiles.h"
#include "combat/weaponhud.h"
#include "combat/weapons.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// Logs the call and then returns the test's answer under the function's own name, in the same way
// as the other answered calls in this file.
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

// WeaponHud_Ok, Weapons_Ok and mineWaiting return an answer without logging, so polling them
// leaves no entries in the log.
bool WeaponHud_Ok() { return Services().answer("WeaponHud_Ok"); }

void WeaponHud_SetWheel(Game&, bool open) { LogCall("WeaponHud_SetWheel", {open}); }

bool WeaponHud_DrawIcon(int type, float, float, float, float, float) {
  LogCall("WeaponHud_DrawIcon", {type});
  return Services().answer("WeaponHud_DrawIcon");
}

void weaponhud::render(Game&, int, int, const Pointer&) {}

std::string weaponhud::ammoText(const Weapon&, bool) { return {}; }

int weaponhud::buttonX() { return 0; }

int weaponhud::buttonY() { return 0; }

// Weapons_Init fails on every call and logs nothing.
bool Weapons_Init(const std::string&) { return false; }

bool Weapons_Ok() { return Services().answer("Weapons_Ok"); }

int Weapons_DefaultAmmo(int) { return 0; }

// The fire, cycle and throw inputs are logged in that order, so a test can check what the player
// pressed on each frame.
void Weapons_PlayerFrame(Game&, bool fireHeld, int cycle, bool throwHeld) {
  LogCall("Weapons_PlayerFrame", {fireHeld, cycle, throwHeld});
}

void Weapons_NpcFrame(Game&, Player&, Weapon&, bool, uint32_t) {}

// The weapon a cop on foot draws is loaded.
void Weapon::reload() { LogCall("Weapon::reload", {type}); }

void Weapons_CosmeticShot(Game&, Player&, int weapon, uint32_t uid) {
  LogCall("Weapons_CosmeticShot", {weapon, uid});
}

// Every weapon type shares one value-initialised record, built on the first call and returned by
// reference.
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
  // On each call the answer "WeaponManager::current" chooses between a static weapon of type 0 and
  // null, so a test can change the answer partway through a run.
  static const Weapon someWeapon(0);
  return Services().answer("WeaponManager::current") ? &someWeapon : nullptr;
}

// The non-const form has its own static weapon, and a caller's changes to it persist into later
// calls.
Weapon* WeaponManager::current() {
  static Weapon someWeapon(0);
  return Services().answer("WeaponManager::current") ? &someWeapon : nullptr;
}

// A single MuzzleFlashes instance is built on first use and shared by every caller.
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

void Projectiles::fireRocket(Game&) { LogCall("Projectiles::fireRocket"); }

void Projectiles::throwGrenade(Game&, int type, int charge) { LogCall("Projectiles::throwGrenade", {type, charge}); }

void Projectiles::dropMine(Game&) { LogCall("Projectiles::dropMine"); }

// Every tazer shot returns key 0, and find below never finds any projectile.
uint32_t Projectiles::fireTazer(Game&, const int*, const int*) {
  LogCall("Projectiles::fireTazer");
  return 0;
}

Projectiles::Projectile* Projectiles::find(uint32_t) { return nullptr; }

const Projectiles::Projectile* Projectiles::find(uint32_t) const { return nullptr; }

void Projectiles::expire(uint32_t key) { LogCall("Projectiles::expire", {key}); }

bool Projectiles::mineWaiting() const { return Services().answer("Projectiles::mineWaiting"); }

void Projectiles::destroy(Game&, Projectile&) {}

void Projectiles::onCollision(Game&, Projectile&, const int*, int, bool) {}

void Projectiles::tazerRetract(Game&, Projectile&) {}

int32_t Projectiles::throwSpeed(int) { return 0; }

int32_t Projectiles::throwElevation(int) { return 0; }

// The water flag is cleared as well as reporting no hit, so a caller that reads it always gets a
// defined value.
bool Projectiles::sphereStatics(Collision&, const int*, const int*, int, int*, int*, bool& water) {
  water = false;
  return false;
}

bool Projectiles_SphereStatics(Collision&, const int*, const int*, int, int*, int*) { return false; }
