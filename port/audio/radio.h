// The radio: stations and their music, and the radio app.
#pragma once

#include <functional>
#include <string>

class Game;

class Radio {
 public:
  // Loads the radio, calling `progress` between its steps and giving up
  // with false when it returns false; false also when radio_tables.bin or
  // SS_Radio is missing or invalid.
  bool init(const std::string& dataDir, const std::function<bool()>& progress);
  void shutdown();
  // Follows the player's vehicle: its station in a vehicle, ambience on foot.
  void update(Game& game);
  // Whether the radio app took the key.
  bool key(int scancode, Game& game);
  void renderApp(int width, int height, Game& game);

  bool appOpen = false;
};
