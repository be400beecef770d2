// The hot-wiring minigame that starts a locked car.
#pragma once

#include <functional>
#include <string>

class HotWiring {
 public:
  using Result = std::function<void(bool success, bool gaveUp)>;

  // True when the minigame started: only lock kind 1 has one, and its data
  // must be there. `result` runs once when it ends.
  bool start(const std::string& dataDir, int lockKind, bool practised, Result result);
  // Ends the minigame: (false, true) when the player gives up.
  void finish(bool success, bool gaveUp);
  void process(unsigned tick, float hours);
  void render(int width, int height);
  void touch(bool down, float x, float y, int width, int height);
  void click(float x, float y, int width, int height);

  std::function<void(int sample, int volume)> sound;  // set by the caller before start
  std::function<void()> engineOff;
  bool active = false;
  bool finished = false;  // finishing: the result is on its way

 private:
  Result result_;
};
