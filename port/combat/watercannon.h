// Water jets: the water cannon and the city's fountains.
#pragma once

#include <cstdint>

class Game;
class WorldCamera;

class WaterCannon {
 public:
  void render(const WorldCamera& camera, uint32_t colour);
};

// A fountain with its water jet.
class Fountain {
 public:
  Fountain(const int* pos, const int16_t* direction);
  void process(Game& game);

  int32_t position[3];
  int16_t direction[3];
  WaterCannon jet;
};
