// Pedestrians: the store of every ped in the world (walkers, drivers and
// passengers, police on foot, puppets) and their behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "population/zones.h"

class Game;
class Vehicle;
class Player;
class PedSprites;
struct PedLight;

class Pedestrians {
 public:
  // One ped: its walking body first, then what the pedestrians keep of it.
  struct Ped;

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

  // Loads pedinfo.bin; false when missing or invalid (no pedestrians).
  bool init(const std::string& dataDir);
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

  // Draws every ped that is not seated in a vehicle.
  void render(PedSprites& sprites, const PedLight& light, float t);
};
