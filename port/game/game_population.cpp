// The population around the focus, and spawning vehicles.
#include "game/game.h"

// Pedestrians and traffic come with the population; until then the city
// stays empty and no vehicle is spawned.
void Game::updatePopulation() {}

int Game::spawnCar(int, const int*, int16_t, int) { return -1; }
