// City emitters and world objects.
#include "game/game.h"

// Steam vents, fountains and garage doors come with the city emitters.
void Game::updateWorldObjects() {}
