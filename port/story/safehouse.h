// The safehouse, the game's one save point. Once the first mission has
// unlocked it, a green chevron marks its door; a player standing at the door
// on foot and facing it, with no mission running, is walked in, the game is
// saved, healed, cleared of its wanted level and moved six hours on, and the
// player is walked out again. A loaded game whose first mission is passed
// starts with the same walk-out. Game thread only.
#pragma once

#include <cstdint>

#include "story/doors.h"

class Game;

class Safehouses {
 public:
  enum State : int32_t { NoMarker, Waiting, WalkingIn, Saved, WalkingOut };
  static constexpr int32_t kDoor[3] = {1556029, 93798, 0};
  static constexpr int32_t kMarker[3] = {1546772, 93634, 0};
  static constexpr int kBlip = 0x7000;

  void tick(Game& game);
  // On foot, alive, no cutscene, no mission, in the door area and facing
  // the door.
  bool saveConditions(Game& game) const;
  bool inArea(const Game& game) const;
  // Starts the save walk; with `atDoor` straight to the walk-out.
  void save(Game& game, bool atDoor);
  // The save, heal, wanted and clock step (left out with `skipSave`), then
  // the walk-out.
  void doSave(Game& game, bool skipSave);
  void walkOut(Game& game);
  // Places the player at the safehouse for a loaded game.
  void forcePlayerStart(Game& game);
  void setupDoorMarker(Game& game);
  void reset();

  int32_t state = NoMarker;
  bool startedHere = false;
  int32_t walkOutTimer = 0;
  int32_t checkDelay = 0;
  DoorHandler door;

 private:
  void addChevron(Game& game, int radarMode);
  void onWalkedOut(Game& game);
  // Cutscene mode on and kept, the bars in.
  static void enterCutscene(Game& game);
};
