#include "game/game.h"

namespace {

// Built before the program's entry point runs and destroyed at exit.
Game g_game;

}  // namespace

Game& TheGame() { return g_game; }

// Members go in reverse order of declaration; the mission and the sequence
// with them.
Game::~Game() = default;

WorldCamera Game::presetCamera() {
  WorldCamera camera;
  camera.fovY = 50.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 3000.0f;
  return camera;
}

