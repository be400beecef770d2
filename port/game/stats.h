// The player's statistics. The 256-byte block is stored byte for byte in
// the saved game, so its layout is a file format.
#pragma once

#include <cstdint>

class Game;

class Stats {
 public:
  static constexpr int kBlockSize = 256;

  Stats() { reset(); }
  // A new game's statistics: every counter 0.
  void reset();

  int32_t vehicleTicks = 0;  // ticks in the current vehicle, 0 on foot
  uint8_t block[kBlockSize] = {};
  uint32_t levelBeforeDrop = 0;
  uint8_t wantedTracking = 0;
};

// Once a tick: the player's time and distance on foot and in vehicles.
void Stats_PlayerProcess(Game& game);
// A ped killed by the player; the callers pass the victim's sub type.
void Stats_PedKilledByPlayer(Game& game, int value);
// A hit of the player's: the health it left, its attack kind and hit class.
void Stats_PlayerDamage(Game& game, int health, int attackKind, int hitClass);
// A bullet of the player's that hit a ped or a puppet.
void Stats_PlayerBulletHit(Game& game);
