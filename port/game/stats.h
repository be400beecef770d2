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

  // The game clock's share: minutes played, the wanted levels seen at the
  // ends of hours, and the days passed.
  void updateTime(int minutes);
  void processEndOfHour(uint32_t level);
  void incDaysPassedInGame();
  uint32_t minutesPlayed() const;
  uint32_t mediaValue() const;
  uint32_t daysPassedInGame() const;

  int32_t vehicleTicks = 0;  // ticks in the current vehicle, 0 on foot
  uint8_t block[kBlockSize] = {};
  uint32_t levelBeforeDrop = 0;
  uint8_t wantedTracking = 0;
};

// Once a tick: the player's time and distance on foot and in vehicles.
void Stats_PlayerProcess(Game& game);
