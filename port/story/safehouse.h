// Safehouses: where the player saves and starts a loaded game.
#pragma once

class Game;

class Safehouses {
 public:
  void tick(Game& game);
  // Places the player at the safehouse for a loaded game.
  void forcePlayerStart(Game& game);
};
