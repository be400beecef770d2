// The story's entry points on the game.
#include "game/game.h"

// Missions and cutscene sequences come with the story; until then none
// starts and no cutscene takes a key.
void Game::startMission(const std::string&) {}
void Game::startSequence(const std::string&, bool, bool) {}
bool Game::cutsceneKey(int) { return false; }
