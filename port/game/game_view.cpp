// The view camera, visibility and the sectors kept loaded around the focus.
#include <algorithm>

#include "game/game.h"

// The view and the sectors come with the view camera; until then they stay
// as loading left them.
void Game::updateView() {}
void Game::updateSectors() {}
void Game::collectSectors() {}

void Game::focus(int* out) const {
  const int32_t* point = player.pos;
  if (focusOverride) {
    point = focusPoint;
  } else if (playerVehicle >= 0 && static_cast<size_t>(playerVehicle) < vehicles.size()) {
    point = vehicles[static_cast<size_t>(playerVehicle)].pos;
  }
  std::copy_n(point, 3, out);
}

// The free camera, else the on-foot follow camera; the other sources come
// with the view camera.
void Game::viewCamera(WorldCamera& camera) const {
  if (freeCamOn) {
    camera = freeCam;
    return;
  }
  pedCam.toWorldCamera(camera);
}
