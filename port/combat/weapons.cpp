#include "combat/weapons.h"

namespace {
bool g_weaponsOk = false;
}

bool Weapons_Init(const std::string&) {
  g_weaponsOk = false;
  return g_weaponsOk;
}

bool Weapons_Ok() { return g_weaponsOk; }

int Weapons_DefaultAmmo(int) { return 0; }

void Weapons_PlayerFrame(Game&, bool, int, bool) {}

void Weapons_NpcFrame(Game&, Player&, int, bool, uint32_t) {}

void Weapons_CosmeticShot(Game&, Player&, int, uint32_t) {}

// No table is kept yet: every type reads as the zero record.
const WeaponTables::WeaponRecord& Weapons_Info(int) {
  static const WeaponTables::WeaponRecord zero{};
  return zero;
}

void Weapons_RenderThrowArc(Game&) {}

void WeaponManager::clearAll() {}

bool WeaponManager::give(int, int, bool) {
  return false;  // no weapon table, no weapons
}

void WeaponManager::setUse(int, bool) {}

const Weapon* WeaponManager::current() const { return nullptr; }
int WeaponManager::currentType() const { return 0; }

void BulletTraces::update() {}

void BulletTraces::render() {}

void MuzzleFlashes::add(const int*, int16_t, int, int16_t) {}

void MuzzleFlashes::render() {}

MuzzleFlashes& TheMuzzleFlashes() {
  static MuzzleFlashes flashes;
  return flashes;
}
