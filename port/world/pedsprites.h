// Pedestrian sprites: the sprite animations of the walking bodies and their
// palettes, from game.pak, and the light they are drawn under.
#pragma once

#include <cstdint>
#include <vector>

class PedSprites {
 public:
  static constexpr int kAnimations = 550;  // 275 per body model

  // Reads the animation table and the palettes named by game.pak's
  // directory; false (and an empty table) when either is missing.
  bool init();

  std::vector<uint8_t> animTable;
  std::vector<uint8_t> palettes;
};

// The light on the pedestrian sprites.
struct PedLight {
  float sun[3] = {0, 0, 1};  // toward the sun
  float daylight = 0;        // 0..1
  uint8_t ambient[4] = {0, 0, 0, 255};
  bool enabled = false;
};
