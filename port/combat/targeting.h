// The player's current target.
#pragma once

class Game;

class PlayerTargeting {
 public:
  // Draws the marker of the current target.
  void render(Game& game);

  bool fireHeld = false;  // the tick accepted the fire input
};
