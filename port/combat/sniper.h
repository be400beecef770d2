// The sniper scope: a view straight down on the city from above the aim
// point.
#pragma once

#include <cstdint>

class Game;
class WorldCamera;

class SniperScope {
 public:
  // Raises the scope; `active` tells whether it did.
  void enter(const Game& game);
  // One tick of the raised scope, steered by the movement input.
  void update(Game& game, int x, int y);
  // The camera looking down from the aim point.
  void toWorldCamera(const Game& game, WorldCamera& camera) const;
  // The scope overlay.
  void renderScope(int width, int height);

  uint8_t active = 0;
  int32_t aim[2] = {};  // 20.12
  int32_t height = 0;
  int16_t heading = 0;
  int16_t fov = 0;
  uint8_t zoomed = 0;
  uint8_t zoomToggle = 0;
  uint8_t closeRequest = 0;  // Z asked to lower the scope; taken by the tick
};
