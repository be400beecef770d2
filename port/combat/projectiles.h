// Thrown and fired projectiles: rockets, taser cartridges, grenades,
// molotovs, the thrown weapon 22 and mines, from launch through flight,
// bounces and fuses to the explosion they leave. Positions are 20.12,
// velocities 20.12 units per second, directions 4.12.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Collision;
class Game;

class Projectiles {
 public:
  // What a projectile tests besides the static world.
  static constexpr uint32_t kCollideBodies = 2;  // peds and the player
  static constexpr uint32_t kCollideVehicles = 8;
  // Collision response indices below 0.
  static constexpr int kHitStatic = -1;
  static constexpr int kHitBody = -2;

  struct Projectile {
    uint32_t type = 0;  // weapon type 17, 19, 20, 21, 22 or 23
    uint32_t key = 0;   // also the key of its sound entity
    int32_t position[3] = {};
    int32_t previous[3] = {};  // at the start of the tick, for drawing
    int32_t velocity[3] = {};
    int16_t direction[3] = {0, 4096, 0};  // the model's orientation, fixed at launch
    int16_t timer = 90;                   // counts down by 2 a tick
    int32_t radius = 2048;
    uint32_t collide = kCollideVehicles;
    uint8_t inWater = 0;
    uint8_t struckVehicle = 0;
    uint8_t dead = 0;
    uint32_t lastBeep = 0;  // real time in ms of a mine's last beep
    uint8_t retracting = 0;
  };

  static constexpr uint16_t kNoModel = 0xFFFF;

  std::vector<Projectile> items;  // in launch order
  uint32_t nextKey = 1;
  uint32_t mineKey = 0;  // the last dropped mine, 0 none
  // game.pak entries of the grenade (also weapon 22 and mines), molotov and
  // rocket models.
  uint16_t models[3] = {kNoModel, kNoModel, kNoModel};
  bool modelsLoaded = false;

  // The player's launches: the weapon code passes the weapon type and the
  // throw power of the player's body (0..128).
  void fireRocket(Game& game);
  void throwGrenade(Game& game, int type, int charge);
  void dropMine(Game& game);
  // A taser cartridge from a point with a per-tick velocity; its key.
  uint32_t fireTazer(Game& game, const int* from, const int* velocityPerTick);

  // One tick of every projectile; dead ones are removed at the end.
  void process(Game& game);
  // Draws every projectile but taser cartridges (drawn with their wire).
  void render(Game& game);

  // The live projectile with that key; null for key 0 or a dead one.
  Projectile* find(uint32_t key);
  const Projectile* find(uint32_t key) const;
  // Every projectile with that key is destroyed on its next tick.
  void expire(uint32_t key);
  // The last dropped mine is alive and not armed yet.
  bool mineWaiting() const;
  // Explodes or removes one projectile; nothing when it is already dead.
  void destroy(Game& game, Projectile& projectile);
  // What a hit does: index >= 0 a vehicle, kHitStatic the static world,
  // kHitBody a ped or the player. normal is 4.12.
  void onCollision(Game& game, Projectile& projectile, const int* normal, int index, bool water);
  // Reels a taser cartridge in toward the player's chest at 64 units/s.
  void tazerRetract(Game& game, Projectile& projectile);

  // The launch speed (20.12 units/s) and elevation (16-bit angle) of a throw
  // with strength w (0..4096), aimed at 14 × w/4096 units on the steep arc.
  static int32_t throwSpeed(int w);
  static int32_t throwElevation(int w);

  // The first contact of a sphere moving from `from` to `to` with the
  // static world: the contact point, the 4.12 normal from it to the sphere's
  // centre, and whether the contact was open water under the cell ground.
  static bool sphereStatics(Collision& collision, const int* from, const int* to, int radius, int* hit, int* normal,
                            bool& water);

 private:
  Projectile& launch(uint32_t type, const int* start, const int* velocityPerTick);
  void loadModels();
  // The per-tick steps of one projectile (by index: a step may launch).
  void step(Game& game, size_t index);
  void stepMine(Game& game, Projectile& projectile);
  bool stepTazer(Game& game, Projectile& projectile);
  void move(Game& game, Projectile& projectile);
  void hitVehicles(Game& game, Projectile& projectile);
  void hitBodies(Game& game, size_t index);
};

// sphereStatics without the water flag.
bool Projectiles_SphereStatics(Collision& collision, const int* from, const int* to, int radius, int* hit,
                               int* normal);
