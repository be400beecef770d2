// The legal and loading screens shown while the game loads: the legal
// picture for its five seconds when there is one, then the handheld's
// 480 x 320 loading background, scaled to the window, with the loading
// sprite turning half a turn in its middle.
#pragma once

#include <cstdint>
#include <string>

#include "engine/os_sdl.h"
#include "engine/spriteset.h"

class LoadingScreen {
 public:
  static constexpr double kLegalSeconds = 5.0;
  static constexpr double kMinimumSeconds = 0.3;
  static constexpr int kFrameMicroseconds = 33333;
  static constexpr int kScreenWidth = 480, kScreenHeight = 320;

  // Loads the artwork and notes the start time; false unless both the
  // background and the sprite loaded (what did load is still drawn).
  bool init(const std::string& dataDir);
  // Pumps the window's events (false at once when the window was closed),
  // drops the queued input, draws one frame and swaps buffers.
  bool present();
  // Presents a frame every 33.333 ms until the legal notice (when shown)
  // and the loading screen have had their time; false when the window was
  // closed.
  bool finish();
  // The loading screen `seconds` after the legal screen ended, and the
  // legal screen; they draw only.
  void render(int width, int height, double seconds);
  void renderLegal(int width, int height);
  // The loading sprite's turn for an animation frame, in 1/65536 turns.
  static int32_t rotation(unsigned frame);
  // Whether a frame drawn at `now` shows the legal screen.
  bool legalShowing(double now) const;
  // Releases the textures; safe to call twice.
  void shutdown();

  uint32_t backgroundTexture = 0;
  uint32_t spriteTexture = 0;
  uint32_t legalTexture = 0;
  int32_t backgroundWidth = 0, backgroundHeight = 0;
  int32_t spriteImageWidth = 0, spriteImageHeight = 0;
  int32_t legalWidth = 0, legalHeight = 0;
  SpriteSet sprites;
  double startTime = 0.0;
  // The steady clock and the pause between finish's frames; tests put
  // their own in place.
  double (*clock)() = OS_TimeAccurate;
  void (*sleep)(int us) = OS_ThreadSleep;

 private:
  void drawFrame();
  bool loadBackground(const std::string& dataDir);
  bool loadSprite(const std::string& dataDir);
  void loadLegal(const std::string& dataDir);
  void drawBackground() const;
  void drawSprite(double seconds) const;
};
