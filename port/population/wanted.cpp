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
  crimeState = 1;
}

void WantedManager::setLevel(int newLevel, bool onlyRaise, bool) {
  newLevel = std::clamp(newLevel, 0, kMaxLevel);
  if (newLevel == level) return;
  if (onlyRaise && newLevel <= level) return;
  level = newLevel;
}

uint32_t WantedManager::setting(int row, int at) const {
  if (row < 0 || row >= int(tables.levelSettings.size()) || at < 0 || at > kMaxLevel) return 0;
  return tables.levelSettings[size_t(row)][size_t(at)];
}

int WantedManager::starsTakenDown(int n) const {
  if (level <= 0) return level;
  const int top = std::min(level, int(kMaxLevel));
  int k = 0;
  while (k < top && n >= int(setting(kTakeDownQuota, top - k))) {
    n -= int(setting(kTakeDownQuota, top - k));
    ++k;
  }
  return k;
}
