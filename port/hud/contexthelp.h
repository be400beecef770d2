// Context help: hints shown when the player meets something new.
#pragma once

class Game;

class ContextHelp {
 public:
  void tick(Game& game);
};
