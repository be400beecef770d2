// The population around the focus, and spawning vehicles.
#include "game/game.h"

void Game::focus(int32_t out[3]) const {
  const int32_t* from = player.pos;
  if (focusOverride) from = focusPoint;
  else if (playerVehicle >= 0 && size_t(playerVehicle) < vehicles.size()) from = vehicles[size_t(playerVehicle)].pos;
  for (int i = 0; i < 3; ++i) out[i] = from[i];
}

// Pedestrians and traffic come with the population; until then the city
// stays empty and no vehicle is spawned.
void Game::updatePopulation() {}

int Game::spawnCar(int, const int*, int16_t, int) { return -1; }
