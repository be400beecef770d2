#include "game/cargens.h"

#include <algorithm>

void CarGenManager::reset() {
  for (Slot& slot : slots) slot = Slot{};
  activeCells.clear();
}

// The parked cars come with the car generators.
void CarGenManager::update(Game&) {}

void CarGenManager::noteLoaded(int model) {
  if (std::find(seenModels.begin(), seenModels.end(), model) == seenModels.end()) seenModels.push_back(model);
}
