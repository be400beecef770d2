// The in-game HUD and radar.
#pragma once

#include <cstdint>
#include <string>

#include "engine/spriteset.h"

class Game;

class GameplayHud {
 public:
  // Loads the radar map and SS_AlwaysLoaded; false when missing (no radar
  // HUD).
  bool init(const std::string& dataDir);
  void shutdown();
  void process(Game& game);
  void render(Game& game, int width, int height);

  // The always-loaded sheet, handed to the HUD text.
  SpriteSet alwaysLoaded;
  uint32_t alwaysLoadedTexture = 0;
  int atlasWidth = 0;
  int atlasHeight = 0;
};
