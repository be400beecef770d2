// The taser: a cartridge on a wire that hooks a ped on foot and shocks it
// once per electrocution cycle while the trigger stays held. Its state lives
// in the player's taser Weapon; the cartridge itself is a projectile, held by
// its key.
#pragma once

#include <cstdint>

#include "combat/weapons.h"

class Game;

// Taser mode in the low bits of Weapon::taserFlags.
namespace taser {
constexpr uint8_t kModeMask = 0x07;
constexpr uint8_t kIdle = 0;
constexpr uint8_t kFlying = 1;
constexpr uint8_t kHooked = 2;
constexpr uint8_t kShockShift = 3;
constexpr uint8_t kShockMask = 0x78;
constexpr uint8_t kWireLive = 0x80;
constexpr int kFullCharge = 101;
// The shock that sets the hooked ped on fire.
constexpr int kIgniteShock = 6;

inline int mode(const Weapon& w) { return w.taserFlags & kModeMask; }
inline int shocks(const Weapon& w) { return (w.taserFlags & kShockMask) >> kShockShift; }
}  // namespace taser

// Shoots a cartridge from the ready, idle weapon with at least 2 charge.
void Tazer_Fire(Game& game, Weapon& weapon, bool held);
// One tick of the cartridge, the hook and the shocks.
void Tazer_Update(Game& game, Weapon& weapon, bool triggerHeld);
// Builds the wire and its arc for this frame's drawing.
void Tazer_Wire(Game& game, Weapon& weapon);
void Tazer_RenderWire(const Weapon& weapon);
// A flying cartridge touched a ped; true when the ped was hooked.
bool Tazer_CartridgeHitPed(Game& game, uint32_t pedKey, const int* cartridgeVelocity);

