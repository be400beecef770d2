#include "combat/weaponhud.h"

bool WeaponHud_Init(const std::string&) { return false; }

void WeaponHud_Shutdown() {}

bool WeaponHud_Key(Game&, int) { return false; }

void WeaponHud_Render(Game&, int, int) {}

bool WeaponHud_WheelOpen() { return false; }
