// Pedestrians: the store of every ped in the world (walkers, drivers and
// passengers, police on foot, puppets) and their behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "population/zones.h"

class Game;
class Vehicle;
class Player;
class PedSprites;
struct PedLight;

class Pedestrians {
 public:
  static constexpr int kPopulationTypes = 20;
  static constexpr int kPoliceType = 10;

  // A node of the walking network: a ped path node of a collision cell
  // (onPaths 1) or a road node (onPaths 0, cellX 0). A negative cellX means
  // no node.
  struct NodeRef {
    int16_t cellX = -1;
    int16_t cellY = -1;
    uint16_t node = 0;
    uint8_t onPaths = 1;
    uint8_t spare = 0;
  };

  // How a ped type answers one kind of stimulus.
  struct ReactionRule {
    uint8_t chance = 0;    // percent
    uint8_t reaction = 0;  // reaction code 0..7
    uint8_t stimulus = 0;  // stimulus kind 0..8, 9 = any
  };

  // One ped type record of pedinfo.bin (one per type and sub type).
  struct Record {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint8_t variantA = 0;
    uint8_t variantB = 0;
    uint8_t fixedSkin2 = 0;  // second skin + 1 when fixedSkin is set
    uint8_t fixedSkin = 0;   // first skin + 1; 0 = no fixed skins
    std::vector<ReactionRule> reactions;
    // Bit n (of 56) names the record with global index n.
    std::array<uint8_t, 7> ignores{};
    std::array<uint8_t, 7> notices{};
    uint8_t weaponA = 255;  // 255 = none
    uint8_t weaponB = 255;
    uint8_t chanceA = 0;  // percent
    uint8_t chanceB = 0;
    bool dropsWeapon = false;
  };

  // One ped: what the pedestrians keep of it beside its walking body.
  struct Ped {
    uint32_t key = 0;
    int32_t type = 1;
    int32_t subType = 0;
    uint8_t voice = 1;
    uint32_t vehicle = 0;  // id of the vehicle it sits in, 0 on foot
    int32_t seat = -1;
    uint8_t exiting = 0;
    int32_t exitFrom[3] = {};
    int32_t exitTo[3] = {};
    int16_t exitStep[3] = {};
    NodeRef to;
    NodeRef from;
    int32_t target[2] = {};
    int32_t deathTicks = -1;  // -1 while up, then ticks lying
    uint8_t moved = 0;
    uint8_t stuckArmed = 0;
    uint8_t stuck = 0;
    uint16_t stuckTicks = 0;
    int32_t stuckSample[2] = {};
    int32_t walkMode = 1;  // 0 rejoining, 1 walking the network, 2 standing idle
    uint8_t choiceArmed = 0;
    uint8_t rejoining = 0;
    uint8_t idleAnim = 0;
    uint16_t choiceTick = 0;
    int32_t idleTicks = 0;
    int32_t rejoinPoint[2] = {};
    uint8_t detourTicks = 0;
    int32_t detourPoint[2] = {};
    uint8_t evaded = 0;
    int32_t rollTicks = -1;
    int32_t rollVelocity[2] = {};
    uint8_t acted = 0;
    uint8_t fleeing = 0;
    uint8_t fleeFree = 0;
    int32_t fleeFrom[3] = {};
    uint32_t fleeSource = 0;
    int32_t fleeAim[2] = {};
    uint8_t pendingFlee = 0;
    int32_t pendingFrom[3] = {};
    uint32_t pendingSource = 0;
    uint8_t puppet = 0;
    uint8_t remote = 0;
    int32_t weapon = 0;
    uint8_t moneyTier = 0;
    uint8_t dropsWeapon = 1;
    uint8_t dropsMoney = 1;
    uint8_t dropPending = 0;
    uint8_t dropDecided = 0;
    uint32_t lookAt = 0;
    uint8_t lookAtVehicle = 0;
    int16_t talkCooldown = 0;
    uint8_t noTalk = 0;
  };

  // Loads pedinfo.bin; false when missing or invalid (no pedestrians).
  bool init(const std::string& dataDir);
  // The same for the bytes of a pedinfo.bin: false when shorter than its
  // header or without a record.
  bool parseInfo(std::span<const uint8_t> bytes);
  // The record of a type and sub type, or null.
  const Record* record(int type, int subType) const;
  // The ped with a key, or null.
  Ped* find(uint32_t key);
  const Ped* find(uint32_t key) const;
  // Peds that are up (not dead or knocked down).
  int alive() const;

  // One tick of every ped.
  void update(Game& game);
  // Removes the peds on foot outside the loaded sectors.
  void collect(Game& game);
  // Rolls a population type from the profile and spawns one ped of it.
  void generate(Game& game, const ZoneManager::PopulationInfo& profile);

  // Occupants of vehicles.
  bool exitOccupant(Game& game, Vehicle& vehicle, int seat, bool dropDriverRecord);
  void releaseOccupants(Game& game, Vehicle& vehicle, bool kill);
  void discardOccupants(Vehicle& vehicle);
  void knockOffDriver(Game& game, Vehicle& vehicle, const int* impulse);
  void fleeFromVehicle(Game& game, Ped& ped, Vehicle& vehicle, const int* threatPos, uint32_t sourceId);

  // Reactions and hits.
  int reactionFor(const Ped& ped, int stimulus, bool byPlayer) const;
  void meleeHit(Game& game, Ped& ped, int damage, int attackKind, const int* from, int hitClass, bool byPlayer);
  void bulletHit(Game& game, Ped& ped, int damage, const int* point, int hitClass, const int* from, int attackKind,
                 bool byPlayer);
  void runOver(Game& game, Ped& ped);

  // The far end of a bridge node of the ped paths; false when there is none.
  bool resolveBridge(Game& game, NodeRef from, NodeRef& to) const;
  // Whether the body touches some vehicle's box from above.
  bool vehicleAbove(Game& game, const Player& body) const;
  // The walking body of the ped with this key, null when there is none.
  const Player* bodyOf(uint32_t key) const;

  // Draws every ped that is not seated in a vehicle.
  void render(PedSprites& sprites, const PedLight& light, float t);

  std::vector<Ped> peds;  // in spawn order; a ped is addressed by its key
  int32_t cap = 0;
  float density = 1.0f;
  std::vector<Record> records;       // file order
  std::vector<uint16_t> firstRecord;  // per population type, the index of its first record
  int32_t nextKey = 1;
};
