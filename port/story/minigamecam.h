// The minigame close-up camera.
#pragma once

#include <cstdint>

class Collision;

class MinigameCam {
 public:
  // Starts from the given view toward pos + direction × distance, pulled
  // back by collision sweeps.
  void start(Collision& collision, const int* pos, uint16_t yaw, uint16_t pitch, const int* direction,
             int distance, const int* target, bool flag, uint32_t obstruction);
  void update(const int* point, Collision& collision);

  bool active = false;
  int32_t position[3] = {};
  uint16_t yaw = 0;
  uint16_t pitch = 0;
  int16_t fov = 0;
  uint32_t obstruction = 0;
};
