// Pickups: weapons, money and items lying in the world.
#pragma once

#include <cstdint>
#include <vector>

class Game;
class WorldCamera;

class Pickups {
 public:
  void update(Game& game);
  void render(Game& game, const WorldCamera& camera);
  // Removes every pickup.
  void reset();

  // What a dead ped leaves: a weapon or an amount of money at a 20.12 point.
  struct Dropped {
    int32_t weapon = 0;  // 0 for money
    int32_t money = 0;
    int32_t pos[3] = {};
  };
  void addDroppedWeapon(int weapon, const int32_t pos[3]);
  void addDroppedMoney(int amount, const int32_t pos[3]);

  bool dropMoney = true;  // while off, dead peds leave no money
  std::vector<Dropped> dropped;
};
