// The pause screen shown while the game is paused with Escape.
#pragma once

#include <cstdint>
#include <string>

class Game;

class PauseScreen {
 public:
  static constexpr double kInputDelay = 2.0 / 3.0;

  // False when SS_Hud is missing (no pause-screen artwork).
  bool init(const std::string& dataDir);
  void shutdown();
  // Moves the selection among the visible buttons by +1 or -1, wrapping.
  void select(int step);
  // Presses the selected button; false when nothing is selected.
  bool pressSelected(Game& game);
  void render(Game& game, int width, int height);

  int32_t selected = -1;
  double clickLockUntil = 0.0;  // clicks before this time are ignored
};
