// The sinking-car minigame: smash the window before the air runs out.
#pragma once

class SinkingCar {
 public:
  void process(unsigned tick);
  void render(int width, int height);
  void press(float x, float y, int width, int height);
  // A shoulder key: Q gives 0, E gives 1.
  void shoulder(int e);

  bool active = false;
};
