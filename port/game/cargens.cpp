#include "game/cargens.h"

void CarGenManager::reset() {
  for (Slot& slot : slots) slot = Slot{};
  activeCells.clear();
}

// The parked cars come with the car generators.
void CarGenManager::update(Game&) {}
