// The sinking-car minigame: trapped in a car going under, the player smashes
// the side window (clicks, or Q and E in turn) before the water is up. A
// full-screen 2D scene in a 1024 x 768 design space stretched to the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "story/minigameart.h"
#include "story/minigameresult.h"

class SinkingCar {
 public:
  // Heard once: whether the player got out.
  using Result = MinigameResult<bool>;

  enum Phase { Started = 0, Smashing = 2, Broken = 3, Escaped = 4, Drowned = 5 };

  struct Crack {
    int32_t sprite = 0;  // 1 big, 2 small
    int32_t x = 0, y = 0;  // design px from the car
    uint16_t rotation = 0;
  };
  struct Shard {
    uint8_t live = 0;
    int32_t x = 0, y = 0;    // design px
    int32_t vx = 0, vy = 0;  // 1/4096 px a tick
    int32_t life = 0;
  };
  struct Bubble {
    uint8_t live = 0;
    int32_t x = 0, y = 0;  // 1/4096 px
    int32_t wobbleX = 0, wobbleY = 0, wobbleVX = 0, wobbleVY = 0;
    int16_t size = 0, previousSize = 0;  // 4096 = full size
  };
  struct BubbleArea {
    int32_t x = 0, y = 0, w = 0, h = 0;  // 1/4096 px
    uint8_t frames = 0;
    uint8_t period = 0;
    std::vector<Bubble> bubbles;
    void init(int x, int y, int w, int h, int n, int period);
  };

  // False, inactive and with the result held unheard, when the art does
  // not load.
  bool start(const std::string& dataDir, int style, Result result);
  // Ends it without a result.
  void stop();
  void process(unsigned tick);
  // A click at window pixels of a w x h window.
  void press(float x, float y, int w, int h);
  // A shoulder key: Q gives 0, E gives 1.
  void shoulder(int e);
  void hitScreen(int x, int y);
  void launch(Bubble& bubble, int x, int y);
  void processBubbles(BubbleArea& area);
  void sounds();
  void render(int w, int h) const;
  void background(int id, int x, int y, int w, int h) const;
  void sprite(int index, int x, int y, float scale, uint16_t angle, float alpha, int w, int h) const;
  // Whether the result function is still held.
  bool holdsResult() const { return static_cast<bool>(result_); }

  // Owner functions, set before start.
  std::function<void(int sample, int volume)> sound;
  std::function<void(bool toBlack, int frames)> fade;
  std::function<bool()> fadeRunning;
  std::function<void()> splash;
  // The real-time clock in milliseconds that paces the breathing and the
  // gurgles; the platform's unless a test sets its own.
  std::function<uint32_t()> clock;

  bool active = false;
  int32_t style = 0;
  int32_t phase = Started;
  int32_t phaseTimer = 0;
  int32_t water = 0;
  bool warned = false;
  int32_t car[2] = {};       // 1/4096 px
  int32_t velocity[2] = {};  // 1/4096 px a tick
  int32_t shake[2] = {};
  int32_t shakeCount = 0;
  int32_t cracks = 0;
  int32_t cracksNeeded = 0;
  int32_t hitsToCrack = 0;
  int32_t bigCracks = 0;
  uint8_t hint = 0;
  float hintPhase = 0.0f;
  float hintAlpha = 0.0f;
  uint16_t lastShoulder = 0;  // 256 Q, 512 E
  std::vector<Crack> crackList;
  Shard shards[8];
  BubbleArea areas[5];
  MinigameArt art;
  int interior = 0;
  int waterLine = 0;
  int32_t nextGurgle = 0;
  int32_t nextBreath = 0;
  uint8_t inhale = 0;
  uint8_t breathing = 0;

 private:
  void play(int sample, int volume);
  void stepShards();
  void sway(unsigned tick);
  void stepPhase();
  // After a hit: enough cracks break the window.
  void checkBroken();
  bool inWindow(int x, int y) const;
  void spawnShards(int x, int y);
  void makeCrack(int x, int y);

  Result result_;
};
