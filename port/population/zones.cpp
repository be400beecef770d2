#include "population/zones.h"

namespace {

ZoneManager::PopulationInfo makeDefaultPopulation() {
  ZoneManager::PopulationInfo p;
  p.weights[1] = 10;  // ordinary pedestrians only
  p.carMakeup = 5;
  p.pedDensity = 25;
  p.carDensity = 25;
  return p;
}

}  // namespace

const ZoneManager::PopulationInfo& ZoneManager::defaultPopulation() {
  static const PopulationInfo kDefault = makeDefaultPopulation();
  return kDefault;
}
