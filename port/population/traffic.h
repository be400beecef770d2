// Traffic: generation of computer-driven cars, their lane choice and their
// driving state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "population/driving.h"
#include "population/zones.h"

class Game;
class Vehicle;

class Traffic {
 public:
  // Loads the population tables and the zone files; false when they are
  // invalid (no traffic).
  bool init(const std::string& dataDir);
  // One tick: generation, lane choice, AI driving state.
  void update(Game& game);
  // Bookkeeping after the vehicles moved.
  void afterPhysics(Game& game);
  // One spawn attempt from a population profile.
  void generateRandom(Game& game, const ZoneManager::PopulationInfo& profile);
  // Lets a traffic car leave its rail and drive off under physics; false
  // when it has no driver record.
  bool driveAway(Game& game, Vehicle& vehicle);
  // The population profile of the information zone at a 20.12 point (null,
  // or the default profile, where no zone lies) and the zone's name.
  const ZoneManager::PopulationInfo* zoneAt(int x, int y, bool night) const { return zones.populationAt(x, y, night); }
  const ZoneManager::PopulationInfo& zoneOrDefault(int x, int y, bool night) const {
    return zones.populationOrDefault(x, y, night);
  }
  std::string zoneName(int x, int y) const { return zones.populationName(x, y); }

  // The sub type 0..3 of a new police ped, from the wanted level.
  int copSubType(Game& game) const;

  ZoneManager zones;
  // The weighted ped model lists of popinfo.bin: (record index, weight).
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> modelLists;
  DrivingProps drivingProps;
  // The wanted number of traffic cars around the population centre, set
  // every population step, and the factor on it.
  int32_t carCap = 0;
  float densityMultiplier = 1.0f;
};
