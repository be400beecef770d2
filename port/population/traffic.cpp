#include "population/traffic.h"

bool Traffic::init(const std::string&) { return false; }

void Traffic::update(Game&) {}

void Traffic::afterPhysics(Game&) {}

void Traffic::generateRandom(Game&, const ZoneManager::PopulationInfo&) {}

bool Traffic::driveAway(Game&, Vehicle&) {
  return false;  // no traffic car has a driver record yet
}
