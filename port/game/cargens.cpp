#include "game/cargens.h"

void CarGenManager::reset() {
  for (Slot& slot : slots) slot = Slot{};
  activeCells.clear();
}
