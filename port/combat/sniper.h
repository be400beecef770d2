// The sniper scope: a view straight down on the city from above the aim
// point, and the rifle's shot at whatever stands under it.
#pragma once

#include <cstdint>

class Game;
class Weapon;
struct WorldCamera;

class SniperScope {
 public:
  static constexpr int32_t kHeight = 0x1E000;  // 30 units
  static constexpr int16_t kWideFov = 5461;    // 30 degrees
  static constexpr int16_t kZoomFov = 3641;    // 20 degrees
  static constexpr int16_t kFovStep = 910;     // 5 degrees

  // Raises the scope at the point 4 units ahead of the player.
  void enter(const Game& game);
  // One tick of the raised scope, steered by the stick (x, y in -1..1).
  void update(Game& game, float x, float y);
  // The camera looking down from the aim point.
  void toWorldCamera(const Game& game, WorldCamera& camera) const;
  // The scope model over the view; loaded on the first call.
  void renderScope(int width, int height);

  uint8_t active = 0;
  int32_t aim[2] = {};  // 20.12
  int32_t height = 0;
  int16_t heading = 0;
  int16_t fov = 0;
  uint8_t zoomed = 0;
  uint8_t zoomToggle = 0;
  uint8_t closeRequest = 0;  // Z asked to lower the scope; taken by the tick

 private:
  void steer(const Game& game, float x, float y);
  void keepInRange(const Game& game);
  void stepZoom();
};

// The rifle's shot: the first ped standing under the aim point, else the
// first vehicle there.
void Sniper_CreateBullet(Game& game, Weapon& weapon);
