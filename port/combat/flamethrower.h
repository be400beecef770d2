// The flamethrower: its flame particles, the fires it starts and its drawn
// jet.
#pragma once

#include <vector>

#include "effects/particles.h"

class Game;
class Weapon;

// The flame particles of one burst. A particle's `fade` holds the life at
// which it reaches a wall and stops moving sideways (0: none).
class FlameEmitter : public Emitter {
 public:
  explicit FlameEmitter(const int* pos);
  // One flame along `dir` (4.12) from `offset` (world 20.12 from the
  // origin); `remaining` is what lies between the flame's start and a wall.
  void addParticle(const int* dir, const int* offset, short size, bool blocked, const int* remaining);
  // One step; the smoke that cooling flames give off goes to a smoke
  // emitter at the focus.
  void process(unsigned clock) override;
  void updateParticle(Particle& particle) override;

  Particle flame{};  // the template of the next flame
  bool templateReady = false;
  std::vector<Particle> smoke;  // collected during the current step
};

// A trigger tick in the weapon's ready state.
void FlameThrower_Fire(Game& game, Weapon& weapon);
// Each tick of the weapon update: ends the fired state and fades the sound.
void FlameThrower_Update(Game& game, Weapon& weapon);
// Builds the drawn jet, every tick the flamethrower is held.
void FlameThrower_Jet(Game& game, Weapon& weapon);
void FlameThrower_RenderJet(const Weapon& weapon);

// The aim turned toward the player's target when it lies far enough off
// (dir 4.12, z kept as given).
void tweakDirection(const Game& game, int* dir);
// Moves pos 1.5 units along dir.
void tweakOrigin(int* pos, const int* dir);
