// The view camera, visibility and the sectors kept loaded around the focus.
#include "game/game.h"

// The view and the sectors come with the view camera; until then they stay
// as loading left them.
void Game::updateView() {}
void Game::updateSectors() {}
void Game::collectSectors() {}
