#include "population/traffic.h"

bool Traffic::init(const std::string& dataDir) {
  (void)dataDir;
  return false;
}

void Traffic::update(Game& game) { (void)game; }

void Traffic::afterPhysics(Game& game) { (void)game; }

void Traffic::generateRandom(Game& game, const ZoneManager::PopulationInfo& profile) {
  (void)game;
  (void)profile;
}

bool Traffic::driveAway(Game& game, Vehicle& vehicle) {
  (void)game;
  (void)vehicle;
  return false;  // no traffic car has a driver record yet
}

const ZoneManager::PopulationInfo& Traffic::zoneOrDefault(int x, int y, bool night) const {
  (void)x;
  (void)y;
  (void)night;
  return ZoneManager::defaultPopulation();
}
