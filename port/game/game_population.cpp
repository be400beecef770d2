// The population around the focus.
#include "game/game.h"

// Pedestrians and traffic come with the population; until then the city
// stays empty.
void Game::updatePopulation() {}

void Game::focus(int* out) const {
  const int32_t* from = player.pos;
  if (focusOverride) {
    from = focusPoint;
  } else if (playerVehicle >= 0 && playerVehicle < static_cast<int>(vehicles.size())) {
    from = vehicles[static_cast<size_t>(playerVehicle)].pos;
  }
  for (int i = 0; i < 3; ++i) out[i] = from[i];
}

// Removing far cars comes with the population.
void Game::removeFarCars() {}
