// Thrown and fired projectiles.
#pragma once

class Game;

class Projectiles {
 public:
  void process(Game& game);
  void render(Game& game);
};
