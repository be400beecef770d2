#include "population/wanted.h"

#include <algorithm>

bool WantedManager::init(const std::string& dataDir) {
  (void)dataDir;
  loaded = false;
  return false;
}

void WantedManager::registerCrime(int code, uint32_t tick) {
  (void)tick;
  if (!loaded || code < 0 || code >= kCrimeCodes) return;
}

void WantedManager::reset() {
  level = 0;
  rating = 0;
  takeDowns = 0;
}

void WantedManager::setLevel(int newLevel, bool onlyRaise, bool quiet) {
  (void)quiet;
  newLevel = std::clamp(newLevel, 0, kMaxLevel);
  if (newLevel == level) return;
  if (onlyRaise && newLevel <= level) return;
  level = newLevel;
}
