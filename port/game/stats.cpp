#include "game/stats.h"

#include <algorithm>

// The last four bytes of the block are carried through unchanged.
void Stats::reset() {
  vehicleTicks = 0;
  std::fill(block, block + kBlockSize - 4, uint8_t{0});
  levelBeforeDrop = 0;
  wantedTracking = 0;
}

// The time and distance counters come with the statistics.
void Stats_PlayerProcess(Game&) {}

// The counters of kills and hits sit in the block at places the save
// format fixes; they are filled with the rest of the statistics.
void Stats_PedKilledByPlayer(Game&, int) {}
void Stats_PlayerDamage(Game&, int, int, int) {}
void Stats_PlayerBulletHit(Game&) {}
