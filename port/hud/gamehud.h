// The in-game HUD in the top corners: the round radar with the map, the
// player's arrow, north and the blips; the health and armour arcs around
// it; the wanted stars; and the rolling cash counter. It also owns the
// always-loaded sprite sheet that the HUD text boxes share.
#pragma once

#include <cstdint>
#include <string>

#include "engine/spriteset.h"
#include "hud/radar.h"

class Game;

// The cash counter: after a change it waits, then rolls towards the money
// with a speed that grows every tick, and slides away once it has been
// still for a while.
struct CashMeter {
  static constexpr int32_t kHidden = 42;  // hold at which the counter is out of sight

  // One tick's step; true when the shown value changed.
  bool step(int32_t money, bool silent);
  // A number with as many digits as the value, for measuring.
  static int32_t widthTemplate(int32_t value);

  int32_t shown = 0;
  int32_t previous = 0;  // drawn: one step behind shown
  int32_t hold = kHidden;
  bool rolling = false;
  int32_t target = 0;
  int32_t start = 0;
  int32_t rate = 0;  // 20.12 a tick

 private:
  // Adds one tick's acceleration for a roll over d to the rate.
  void accelerate(int64_t d);
  void setRate(int64_t value);
};

class GameplayHud {
 public:
  // Sheet sprites.
  static constexpr int kNorthSprite = 107;
  static constexpr int kArrowSprite = 108;
  static constexpr int kFrameSprite = 114;
  static constexpr int kStarSprite = 124;
  static constexpr int kProbationStarSprite = 125;
  static constexpr int kStars = 6;

  // Loads the radar map and SS_AlwaysLoaded with its picture; false, with
  // nothing kept, when any of them is missing or invalid.
  bool init(const std::string& dataDir);
  void shutdown();
  // Once a tick: the radar's flash, the stars and the cash.
  void process(Game& game);
  // Draws in window pixels inside the 2D pass.
  void render(Game& game, int width, int height);
  // One sheet sprite around its pivot; nothing for an index outside the
  // list or a rectangle outside the texture.
  void sprite(int index, float x, float y, float scale, float angle, float alpha, uint32_t colour) const;
  void renderWantedStars(Game& game, float scale, int width, int height);
  void renderCash(Game& game, float scale);

  CashMeter cash;
  float starScales[kStars] = {1, 1, 1, 1, 1, 1};
  int32_t lastLevel = 0;
  int32_t blinkCounter = 0;
  bool blinkVisible = true;
  bool blinkRunning = false;
  RadarFlash flash;
  uint32_t lastTick = 0;
  RadarMap map;
  // The always-loaded sheet, handed to the HUD text.
  SpriteSet alwaysLoaded;
  uint32_t alwaysLoadedTexture = 0;
  int atlasWidth = 0;
  int atlasHeight = 0;

 private:
  void processFlash(const Game& game);
  void processStars(const Game& game);
  void renderRadar(Game& game, float s);
  void renderMapTiles(const int32_t* focus, float cx, float cy, float s);
  void renderBlips(Game& game, const int32_t* focus, float cx, float cy, float s);
};

// A filled disc in the current colour.
void GameHud_Disc(float cx, float cy, float r);
// A meter arc from the top of the ring, to the left for direction -1 and to
// the right for +1, covering up to half the circle for a value of 0..127.
void GameHud_Arc(float cx, float cy, float r1, float r2, int value, int direction);
