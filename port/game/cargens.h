// Parked-car generators: the vehicles that the collision world's generator
// records create near the focus.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

class Game;

class CarGenManager {
 public:
  struct Slot {
    int32_t pos[3] = {};
    uint16_t heading = 0;
    uint8_t counter = 0;
    uint8_t model = 0;
    uint8_t unseenOnly = 0;
    uint8_t chance = 0;  // 100, 75, 50 or 25
    uint8_t colour = 0;
    uint8_t inUse = 0;
  };
  static constexpr int kSlots = 8;

  // Every slot free, no cell active.
  void reset();
  // Once a tick: spawns and releases the parked cars around the player.
  void update(Game& game);
  // Remembers that a vehicle of this model exists (once per model).
  void noteLoaded(int model);

  std::vector<int32_t> seenModels;  // never emptied
  Slot slots[kSlots];
  std::set<int32_t> activeCells;  // cx × 100 + cy
};
