// The hot-wiring minigame that starts a locked car: slide the screwdriver
// into the ignition, wait, then turn the key a full turn counter-clockwise,
// back, and again. A 2D panel anchored to the lower right of a 1024 x 768
// design space, played with the mouse as a touch pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/spriteset.h"
#include "story/minigameart.h"
#include "story/minigameresult.h"
#include "story/stroke.h"

class HotWiring {
 public:
  // (true, false) after success or time-out, (false, true) when given up.
  using Result = MinigameResult<bool, bool>;

  // The states of the play.
  enum State { Slide = 0, Inserted = 1, FirstTurn = 2, TurnBack = 3, LastTurn = 4, Done = 5 };

  struct Sprite {
    int32_t index = 0;
    float x = 0.0f, y = 0.0f;  // design space
    uint8_t visible = 0;
    float alpha = 1.0f;
    uint16_t angle = 0;  // 65536 = one turn
    int32_t layer = 0;
  };

  using Art = MinigameArt;

  // Only level 1 exists. False, and inactive, when its data do not load.
  // `result` runs once when the minigame ends; `timer` shows the 10-second
  // timer bar.
  bool start(const std::string& dataDir, int level, bool timer, Result result);
  // Ends it silently: the result is discarded unheard.
  void stop();
  // Ends it and hands the result over (taken out first: it runs once).
  void finish(bool first, bool second);
  // One tick; `hour` is the game clock in hours.
  void process(unsigned tick, float hour);
  // The pointer in window pixels of a w x h window.
  void touch(bool down, int x, int y, int w, int h);
  void click(int x, int y, int w, int h);
  // The key's turn on sprite S4 + i, and the quarter-turn clicks.
  void winding(int i);
  void ratchet();
  // Window pixels to design space.
  void toApp(int x, int y, int w, int h, float& ax, float& ay) const;
  void render(int w, int h) const;
  void drawBackground(int id, float x, float y, int w, int h) const;
  void drawSprite(const Art& art, const Sprite& sprite, int w, int h) const;
  void drawTimer(int w, int h) const;

  std::function<void(int sample, int volume)> sound;  // set by the owner before start
  std::function<void()> timeOut;
  bool active = false;
  int32_t state = Slide;
  bool touchDown = false;
  float touchX = 0.0f, touchY = 0.0f;
  Art game;    // SS_HotWire_Easy
  Art shared;  // SS_AlwaysLoaded
  int backgrounds[2] = {};
  Sprite sprites[9];
  float giveUpFade = 0.0f;
  StrokeValue slide;
  StrokeFatLine slideLine;
  StrokeMomentum slideMomentum;
  struct Fade {
    float low = 0.0f, high = 1.0f, step = 1.0f / 3.0f, current = 1.0f;
  } hint;
  StrokeValue key;
  StrokeWinding keyRing;
  StrokeOneWay keyOneWay;
  int32_t lastQuarter = 0;
  struct Delay {
    float progress = 0.0f, step = 1.0f / 30.0f;
  } insertion;
  bool finished = false;  // finishing: the result is on its way
  bool timerShown = false;
  bool timerStopped = false;
  uint16_t timerCount = 0;
  uint16_t timerLength = 300;
  int16_t timerPos[2] = {700, 720};
  int16_t fillOffset[2] = {224, 13};

 private:
  void beginSlide(bool timer, Result result);
  void stepSlide();
  void stepInserted();
  // Full turns of the key; true when the last one ended the play.
  bool stepTurn(float hour);
  void play(int sample);

  Result result_;
};
