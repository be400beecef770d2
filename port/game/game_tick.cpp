// The simulation tick.
#include "game/game.h"

// The tick's steps come with the simulation; until then a tick only counts.
void Game::tick() { ++tickCount; }
