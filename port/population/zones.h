// Zones of the city and the population profiles that the pedestrians and
// the traffic spawn from.
#pragma once

#include <cstdint>

class ZoneManager {
 public:
  // What lives in one information zone, by day or by night.
  struct PopulationInfo {
    int32_t weights[20] = {};  // spawn weight of each population type (10 = police)
    int32_t pedModelList = 0;  // weighted model list of popinfo.bin for type-1 peds
    int32_t carMakeup = 0;     // 0..7, makeup of type-1 traffic cars
    int32_t pedDensity = 0;    // 0..100
    int32_t carDensity = 0;    // 0..100
    int32_t dressRule = 0;     // handed to the dresser for type-1 peds
    int32_t spareFlag = 0;     // not read by the game
  };

  // The profile of places that lie in no information zone.
  static const PopulationInfo& defaultPopulation();
};
