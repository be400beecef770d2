// The weapon HUD and the weapon wheel.
#pragma once

#include <string>

class Game;

// Loads the weapon HUD sprite sheets; false when they are missing.
bool WeaponHud_Init(const std::string& dataDir);
void WeaponHud_Shutdown();
// Whether the weapon HUD or the wheel took the key.
bool WeaponHud_Key(Game& game, int scancode);
void WeaponHud_Render(Game& game, int width, int height);
bool WeaponHud_WheelOpen();
