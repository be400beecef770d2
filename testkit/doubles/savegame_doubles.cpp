// Doubles of the save slots and the safehouses.
#include "story/safehouse.h"
#include "story/savegame.h"
#include "testkit/doubles/service_log.h"

using testkit::LogCall;
using testkit::Services;

// Logs the call and returns the test's "SaveGame::init" answer, false unless the test set it.
bool SaveGame::init(const std::string&) {
  LogCall("SaveGame::init");
  return Services().answer("SaveGame::init");
}

// Reports a loaded game when the test says so.
void SaveGame::tryAutoLoad(Game&) {
  LogCall("SaveGame::tryAutoLoad");
  // Overwrites the loaded flag on every call, so a test that sets no answer sees an unloaded game.
  loaded = Services().answer("SaveGame::loaded");
}

bool SaveGame::isMissionPassed(int mission) const {
  LogCall("SaveGame::isMissionPassed", {mission});
  // The mission number is only logged: every mission gets the same single answer.
  return Services().answer("SaveGame::isMissionPassed");
}

bool SaveGame::saveCurrent(Game&, int slot, bool, bool) {
  // Only the slot is logged, and saving always reports success.
  LogCall("SaveGame::saveCurrent", {slot});
  return true;
}

SaveTime SaveGame_LocalTime() { return {}; }

void Safehouses::tick(Game&) { LogCall("Safehouses::tick"); }

void Safehouses::forcePlayerStart(Game&) { LogCall("Safehouses::forcePlayerStart"); }
