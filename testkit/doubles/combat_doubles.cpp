// Doubles of the weapon HUD and wheel.
#include "combat/weaponhud.h"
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
