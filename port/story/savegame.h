// Save games: the player's progress in two save slots.
#pragma once

#include <string>

class Game;

class SaveGame {
 public:
  // Loads save_tables.bin; false when missing or invalid.
  bool init(const std::string& dataDir);
  // Unless a saved game is already loaded, loads the newer valid slot, or
  // sets a new game's defaults when neither is valid.
  void tryAutoLoad(Game& game);
  bool isMissionPassed(int mission) const;
  void saveCurrent(Game& game);

  bool loaded = false;  // a saved game was loaded; first member
};
