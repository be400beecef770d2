// The developer overlay: two translucent text panels over the game with its
// live figures (left: performance, position, world; right: the player or
// his vehicle, the population, the audio). It only reads the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game;

struct DevOverlayLine {
  std::string text;
  uint32_t colour = 0;  // 0xRRGGBBAA
};

std::vector<DevOverlayLine> DevOverlay_LeftPanel(const Game& game);
std::vector<DevOverlayLine> DevOverlay_RightPanel(const Game& game);
// Both panels at the top corners of a window of this width.
void DevOverlay_Draw(const Game& game, int width);
