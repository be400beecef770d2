// Doors: the player's door push and the opening door props.
#pragma once

class Game;

class DoorHandler {
 public:
  void openDoor(Game& game);
};

class DoorProp {
 public:
  // One tick of an opening door.
  void process();
};
