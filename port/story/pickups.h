// Pickups: weapons, money and items lying in the world.
#pragma once

class Game;
class WorldCamera;

class Pickups {
 public:
  void update(Game& game);
  void render(Game& game, const WorldCamera& camera);
  // Removes every pickup.
  void reset();
};
