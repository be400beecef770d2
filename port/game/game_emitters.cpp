// City emitters and world objects.
#include "game/game.h"

// Steam vents, fountains and garage doors come with the city emitters.
void Game::updateWorldObjects() {}

// The clock, the weather change and the lights come with the time cycle's
// tick step.
void Game::processTimeCycle() {}
