// The developer menu (F3).
#pragma once

class Game;

class DevMenu {
 public:
  // False while the menu is closed; while it is open it takes every key
  // (Escape or Backspace close it).
  bool key(Game& game, int scancode);
  // Opens or closes the menu and drops the text typed so far.
  void toggle();
  void render(Game& game, int width, int height);

  bool open = false;
};
