// The pause screen shown while the game is paused with Escape: a dark veil
// over the frozen frame, resume and quit corner buttons from the HUD sprite
// sheet with the pause title, and a centred column of the plug-ins' buttons.
#pragma once

#include <cstdint>
#include <string>

#include "engine/spriteset.h"

class Game;

class PauseScreen {
 public:
  static constexpr double kInputDelay = 2.0 / 3.0;
  static constexpr int kResumeSprite = 27;
  static constexpr int kQuitSprite = 4;

  // Loads SS_Hud.bin with ss_hud.png and the title from e_main.tbq; false
  // when the sprites or their picture are missing (no corner artwork).
  bool init(const std::string& dataDir);
  void shutdown();
  // Moves the selection among the visible buttons by +1 or -1, wrapping.
  void select(int step);
  // Presses visible button `index`; nothing for an index outside the list.
  void press(Game& game, int index);
  // Presses the selected button; false when nothing valid is selected.
  bool pressSelected(Game& game);
  // Pointer handling and drawing, each frame while the screen is open.
  void render(Game& game, int width, int height);

  // The corner buttons' centres in pixels and whether a point hits them.
  void resumeCentre(int width, int height, float& x, float& y) const;
  void quitCentre(int width, int height, float& x, float& y) const;
  bool resumeHit(int width, int height, float x, float y) const;
  bool quitHit(int width, int height, float x, float y) const;
  // The pixel rectangle of button `index` of `count`; false for an index
  // outside the column or a height of 0 or less.
  static bool buttonRect(int index, int count, int width, int height, float& x, float& y, float& w, float& h);
  // Sprite `index` of the set with its anchor at (x, y).
  void sprite(int index, float x, float y, float scale) const;

  int32_t selected = -1;
  SpriteSet sprites;
  uint32_t texture = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  double clickLockUntil = 0.0;  // clicks before this time are ignored
  std::string title;

 private:
  bool loadArtwork(const std::string& dataDir);
  // Handles the pointer; false when a press or resume ended the frame.
  bool pointer(Game& game, int width, int height);
  void drawButtons(int width, int height) const;
};
