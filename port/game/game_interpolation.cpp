// Render interpolation: the poses taken at the start of every tick.
#include "game/game.h"

// The snapshot comes with the render interpolation; until then frames draw
// the poses of the last tick.
void Game::snapshotPoses() {}
