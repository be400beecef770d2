#include "story/savegame.h"

bool SaveGame::init(const std::string&) { return false; }

void SaveGame::tryAutoLoad(Game&) {}

bool SaveGame::isMissionPassed(int) const { return false; }

void SaveGame::saveCurrent(Game&) {}
