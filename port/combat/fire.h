// Fires: flames on the ground and on bodies, vehicles and loose props.
//
// Fires are held by value in one vector and known elsewhere by their id or
// their attachment and key; a pointer returned by start() is good only
// until the next start, never across a tick. The vector keeps room for
// every fire that may burn, and the tick walks it by index, so a fire that
// starts another one while it is processed stays valid.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "effects/particles.h"

class Game;
class Vehicle;
class WorldCamera;

class Fires {
 public:
  static constexpr int kMaxFires = 30;

  // What a fire is attached to.
  enum Attach : int { Ground = 0, Ped = 1, PlayerBody = 2, VehicleBody = 3, LooseProp = 4 };

  // One drawn flame sprite.
  struct Flame {
    int16_t offset[3] = {};  // from the fire, 4.12
    int16_t halfWidth = 0;
    int16_t halfHeight = 0;
    uint32_t colour = 0;  // red in the low byte, then green, blue, alpha
    int16_t phase = 0;    // 0..4096
    int16_t phaseStep = 0;
  };

  // One burning fire.
  struct Fire {
    int32_t position[3] = {};  // 20.12; refreshed every tick for attached fires
    uint32_t attach = Ground;
    uint32_t key = 0;           // ped key, vehicle id or loose-prop key
    int32_t offset[3] = {};     // vehicle-local point of a vehicle fire
    uint8_t byPlayer = 0;
    int16_t lifetime = 0;       // -2 a tick; 0..2 goes out; negative: no limit
    uint8_t strength = 127;     // water takes it away
    int16_t grow = 0;           // 0..4096
    int16_t flameSize[2] = {};  // 4.12
    uint8_t kind = 0;           // flame kind 0..5
    uint8_t smoke = 0;
    EmitterRef<FireEmitter> emitter;
    uint8_t petrol = 0;
    EmitterRef<PetrolFlameEmitter> petrolEmitter;
    int32_t velocity[3] = {};  // ground fires, 20.12 units a second
    uint8_t falling = 0;
    uint8_t groundTested = 0;
    std::array<Flame, 3> flames{};
    uint8_t out = 0;  // removed at the end of the tick
    uint32_t id = 0;
  };

  // A looping fire sound and the fire it plays for.
  struct SoundSlot {
    uint32_t fireId = 0;  // 0 free
    int32_t entity = -1;  // script sound entity
    int32_t state = 0;    // 0 fading in, 1 steady, 2 fading out
    uint8_t cooldown = 0;
    uint8_t volume = 0;  // 0..100
    int32_t position[3] = {};
  };

  Fires() { fires.reserve(kMaxFires); }

  // Starts a fire; null when 30 fires are held. With `smoke` the fire gets
  // its smoke emitter, with `petrol` a burning-petrol emitter; `offset` is
  // the vehicle-local point of a vehicle fire (null: none).
  Fire* start(Game& game, const int* pos, Attach attach, uint32_t key, int16_t lifetime, int kind, bool smoke,
              bool byPlayer, const int* offset, bool petrol);
  // A burst of fires at a point: three flying outward and one in the middle.
  void molotov(Game& game, const int* pos, bool byPlayer);
  // One tick of every fire, the bodies they burn and the fire sounds.
  void process(Game& game);
  void render(const WorldCamera& camera) const;
  // A fire that is not out has that attachment and key.
  bool burning(Attach attach, uint32_t key) const;
  // Water on the fire at that index.
  void hitByWater(Game& game, unsigned long long index, unsigned char amount);

  std::array<SoundSlot, 3> sounds{};
  uint32_t lastId = 0;
  std::vector<Fire> fires;

 private:
  // A ground fire of kind 0 with burning petrol.
  Fire* startGround(Game& game, const int* pos, int16_t lifetime, bool smoke, bool byPlayer);
  void processFire(Game& game, size_t index);
  // Moves the fire with what it burns; false when it went out over water.
  bool follow(Game& game, Fire& fire);
  void burnBodies(Game& game, Fire& fire);
  // A ground fire sets the player, peds and vehicles around it on fire.
  void ignite(Game& game, size_t index);
  void addSfx(Game& game, const Fire& fire);
  void processSfx();
  const Fire* byId(uint32_t id) const;
};

// Whether the ped or the vehicle burns.
bool Fires_PedOnFire(const Game& game, uint32_t pedKey);
bool Fires_VehicleOnFire(const Game& game, uint32_t vehicleId);
// Sets a ped on foot on fire, a crime whoever caused it.
void Fires_SetPedOnFire(Game& game, uint32_t pedKey);
// The vehicle's fire, started now unless one burns; `crime` registers it.
Fires::Fire* Fires_SetVehicleOnFire(Game& game, Vehicle& vehicle, bool crime);
