// The weapon HUD and the weapon wheel. The HUD shows the current weapon's
// icon and ammo at the weapon button; the wheel, opened with Tab, pauses the
// game and its sound effects and picks a weapon with the mouse.
#pragma once

#include <string>

class Game;
class Weapon;

// Loads the weapon HUD sprite sheets and the button position; false when a
// sheet is missing.
bool WeaponHud_Init(const std::string& dataDir);
void WeaponHud_Shutdown();
bool WeaponHud_Ok();
bool WeaponHud_WheelOpen();
// Opens or closes the wheel; an open is refused unless the HUD and the
// weapon table are loaded and the player stands alive on foot in a running
// game.
void WeaponHud_SetWheel(Game& game, bool open);
// Whether the weapon HUD or the wheel took the key.
bool WeaponHud_Key(Game& game, int scancode);
void WeaponHud_Render(Game& game, int width, int height);
// Draws the big icon of a weapon type 0..25 fitted and centred into a box
// of window pixels; false when the type has no icon or the HUD is off.
bool WeaponHud_DrawIcon(int type, float x, float y, float w, float h, float alpha);

namespace weaponhud {

// What the pointer did this frame, in window pixels.
struct Pointer {
  int x = 0;
  int y = 0;
  bool down = false;     // mouse button 0 held now
  bool clicked = false;  // a click of button 0 reported this frame
};

// The HUD and the wheel for one frame with a given pointer.
void render(Game& game, int width, int height, const Pointer& pointer);
// The ammo shown with a weapon: "clip/rest", or the rest alone outside the
// wheel for a weapon without clip; empty for melee, the taser and infinite
// ammo.
std::string ammoText(const Weapon& weapon, bool wheel);
// The weapon button's position in the 1024 x 768 design space.
int buttonX();
int buttonY();

}  // namespace weaponhud
