// Loose street props, moved by the rigid-body step.
#pragma once

class Game;

class PropDynamics {
 public:
  // Collisions of the loose props with vehicles.
  void checkImpacts(Game& game);
  void update(Game& game);
  void render(Game& game);

  bool propPhysics = false;
};
