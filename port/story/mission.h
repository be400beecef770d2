// Story missions and the full-screen fade.
#pragma once

#include <cstdint>
#include <functional>

class Game;

// A story mission: the concrete mission schedules its steps in start().
class Mission {
 public:
  virtual ~Mission() = default;
  virtual void start(Game& game) = 0;
  // Called at the start of every tick before the scheduled steps.
  virtual void onFrame(Game& game);
  // One tick of the mission's scheduler.
  void tick(Game& game);

  bool finished = false;  // passed or failed; the game then deletes the mission
};

// The game's one fade to and from black.
class ScreenFade {
 public:
  // Fades from the present level to clear over `ticks` ticks and calls
  // `done` once when clear.
  void in(int ticks, std::function<void()> done);
  // Fades from the present level to black over `ticks` ticks and calls
  // `done` once when black.
  void toBlack(int ticks, std::function<void()> done);
  void tick();

  float alpha = 0.0f;  // level / 65536
  int32_t level = 0;   // 16.16, 0 clear, 0x10000 black
  int32_t step = 0;
  int32_t target = 0;
  std::function<void()> callback;
};
