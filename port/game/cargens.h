// Parked-car generators: the vehicles that the collision world's generator
// records create near the focus.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "world/collision.h"

class Game;
struct WorldCamera;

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

  static constexpr int kNoModel = 127;

  // Every slot free, no cell active.
  void reset();
  // A vehicle of this model was spawned: it may now be picked at random.
  void noteLoaded(int model);
  // An interest centre or a vehicle stands closer than 8 units to the point
  // (horizontally).
  bool spotTaken(const Game& game, const int32_t* pos) const;
  // A random model from those seen, fit for water or land (for a spot below
  // -5 units too: water); kNoModel when three draws find none.
  int randomVehicle(const Game& game, bool water) const;
  // Fills the first free slot from a generator record, after its rarity
  // roll and jitters.
  void addToCreationList(Game& game, const Collision::CarGen& generator);
  // Offers every generator of one cell.
  void spawnAllInSector(Game& game, int cx, int cy);
  // Once a tick: offers the cells that came within reach of an interest
  // centre, then spawns or drops every filled slot.
  void update(Game& game);
  // Whether a filled slot's vehicle is created now: its cell is still
  // within reach, its spot is free, and an unseen-only slot that did not
  // roll a sure chance lies out of the camera's view.
  bool shouldCreate(const Game& game, const Slot& slot, const WorldCamera& camera) const;
  // Whether a point (20.12) lies inside the camera's view with a margin of
  // 5 units.
  static bool insideView(const WorldCamera& camera, const int32_t* pos);

  std::vector<int32_t> seenModels;  // never emptied
  Slot slots[kSlots];
  std::set<int32_t> activeCells;  // cx × 100 + cy

 private:
  std::vector<int32_t> reach_;  // the cells in reach this tick, kept between ticks
};
