// Loose street props, moved by the rigid-body step.
#pragma once

class Game;
struct ExplosionBlast;

class PropDynamics {
 public:
  // Collisions of the loose props with vehicles.
  void checkImpacts(Game& game);
  void update(Game& game);
  // Pushes and damages the loose props a blast reaches.
  void explosion(Game& game, const ExplosionBlast& blast);
  void render(Game& game);

  bool propPhysics = false;
};
