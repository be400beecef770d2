#include "population/wanted.h"

#include <algorithm>

bool WantedManager::init(const std::string&) {
  loaded = false;
  return false;
}

void WantedManager::registerCrime(int, uint32_t) {
  // Crimes count only against loaded wanted tables, and none are loaded yet.
}

void WantedManager::reset() {
  level = 0;
  rating = 0;
  takeDowns = 0;
}

void WantedManager::setLevel(int newLevel, bool onlyRaise, bool) {
  newLevel = std::clamp(newLevel, 0, kMaxLevel);
  if (newLevel == level) return;
  if (onlyRaise && newLevel <= level) return;
  level = newLevel;
}
