// Fires: flames on the ground and on bodies, vehicles and loose props.
#pragma once

#include <cstdint>

class Game;
class WorldCamera;

class Fires {
 public:
  static constexpr int kMaxFires = 30;

  // What a fire is attached to.
  enum Attach : int { Ground = 0, Ped = 1, PlayerBody = 2, VehicleBody = 3, LooseProp = 4 };

  // One burning fire.
  struct Fire;

  // Starts a fire; null when 30 fires already burn. Without emitters no fire
  // emitter is made; kind 5 gives the small flames.
  Fire* start(Game& game, const int* pos, Attach attach, uint32_t ownerKey, int16_t lifetime, int kind,
              bool emitters, bool byPlayer, const int* velocity, bool petrol);
  // A burst of fires at a point.
  void molotov(Game& game, const int* pos, bool byPlayer);
  void process(Game& game);
  void render(const WorldCamera& camera);
};
