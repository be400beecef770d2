// Pickups: money, health, armour, bribes and weapons lying in the world.
// Placed pickups stream in from the collision cells around every interest
// centre, dead peds drop goodies, and in a multiplayer game the host's
// pickups are mirrored on the clients, which claim them from the host.
//
// pickups.cpp holds streaming, the tick, collection and drawing;
// pickups_drops.cpp the dropped goodies and the multiplayer world pickups.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "zoq_host_api.h"

class Game;
class WorldCamera;
class VertexSink;

// The weapon type each pickup type gives (0: none).
extern const int8_t kPickupWeapon[32];

// Whether point a lies within the pickup box around b: 2, 2 and 4 units on
// foot, twice that from a vehicle (limits inclusive).
bool Pickups_WithinReach(const int32_t* a, const int32_t* b, bool fromVehicle);

class Pickups {
 public:
  enum State : uint8_t { kLive = 0, kTaken = 1, kLeaving = 4 };
  static constexpr int kSingleCapacity = 30;
  static constexpr int kMultiplayerCapacity = 256;
  static constexpr int kHistorySize = 25;
  static constexpr int16_t kRespawnTimer = 18000;  // 9000 ticks
  static constexpr int16_t kDroppedTimer = 1000;   // 500 ticks
  static constexpr int kSample = 619;

  struct Pickup {
    uint32_t id = 0;
    int32_t type = 0;
    int32_t sprite = 0;
    int32_t pos[3] = {};
    int16_t timer = -1;  // -1 permanent, else counts down by 2 a tick
    int32_t amount = 0;
    uint8_t state = kLive;
    int8_t fade = 0;  // 0 live, 1..29 fading, -1 gone
    uint8_t inVehicle = 0;
    uint8_t placed = 0;
    int32_t cellKey = 0;
  };

  struct Collected {
    int32_t x = 0, y = 0;
    uint8_t type = 0;
    uint8_t inUse = 0;
    int16_t timer = 0;
  };

  // The sprite of a pickup type; -1 for money and for types that are not
  // pickups.
  static int typeInfo(int type);
  static int weaponFromType(int type);
  // The first type giving the weapon; -1 when none does.
  static int typeFromWeapon(int weapon);
  // Money shows a bundle from 100 on.
  static int moneySprite(int amount) { return amount < 100 ? 0 : 34; }
  // cx × 100 + cy of the collision cell holding the point.
  static int32_t cellKeyOf(const int32_t* pos);

  // Removes every pickup, the loaded cells and the history; the id counter
  // and the multiplayer flag stay.
  void reset();
  void update(Game& game);
  void process(Game& game, Pickup& p);
  static bool touching(const Game& game, const Pickup& p);
  // True when the pickup was taken and will come back.
  bool collect(Game& game, Pickup& p);
  static bool eligible(const Game& game, const Pickup& p);
  // Null when refused. The pointer is valid until the list next changes.
  Pickup* add(int type, const int* pos, int amount, int16_t timer);
  Pickup* addDroppedWeapon(int weapon, const int* pos);
  Pickup* addDroppedMoney(int amount, const int* pos);
  void loadCell(Game& game, int cx, int cy);
  bool forceFree();
  static void setState(Pickup& p, uint8_t state);
  void addToCollected(const Pickup& p);
  void render(const Game& game, const WorldCamera& camera);
  // The quads of every drawn pickup, from a texture of the given size.
  void emitQuads(const Game& game, VertexSink& sink, const float right[3], const float up[3], int texWidth,
                 int texHeight) const;

  // Multiplayer world pickups (pickups_drops.cpp).
  bool getWorld(int n, ZoqWorldPickup* out) const;
  bool removeWorld(uint32_t id);
  uint32_t takeWorldClaim(const Game& game) const;
  bool claimWorld(Game& game, uint32_t id, const int* claimer, int inVehicle, ZoqWorldPickup* out);
  bool grantWorld(Game& game, const ZoqWorldPickup* rec);
  bool setWorld(Game& game, const ZoqWorldPickup* rec);

  int capacity() const { return multiplayer ? kMultiplayerCapacity : kSingleCapacity; }
  int freeRoom() const { return capacity() - static_cast<int>(pickups.size()); }

  bool dropMoney = true;  // while off, dead peds leave no money
  bool multiplayer = false;
  std::vector<Pickup> pickups;
  std::array<Collected, kHistorySize> collected{};
  std::set<int32_t> loadedCells;

 private:
  // The effect of a pickup on the local player, shared by collecting and
  // granting; true when something was given.
  static bool giveEffect(Game& game, int type, int amount);

  // This tick's wanted cells, sorted; kept so the tick does not allocate.
  std::vector<int32_t> wantedCells_;
  static bool giveWeaponOf(Game& game, int type, int amount);
  static void fillRecord(const Pickup& p, ZoqWorldPickup* out);
  Pickup* findLive(uint32_t id);

  uint32_t nextId_ = 1;
};
