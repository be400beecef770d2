// The legal and loading screens shown while the game loads.
#pragma once

#include <cstdint>
#include <string>

class LoadingScreen {
 public:
  static constexpr double kLegalSeconds = 5.0;
  static constexpr double kMinimumSeconds = 0.3;

  // Loads the artwork and notes the start time; false when the artwork is
  // missing (the screen still draws).
  bool init(const std::string& dataDir);
  // Pumps the window's events (false at once when the window was closed),
  // drops the queued input, draws one frame and swaps buffers.
  bool present();
  // Presents a frame every 33.333 ms until the legal notice (when shown)
  // and the loading screen have had their time; false when the window was
  // closed.
  bool finish();
  void render(int width, int height, double seconds);
  void renderLegal(int width, int height);
  // Releases the textures; safe to call twice.
  void shutdown();

  uint32_t legalTexture = 0;
  double startTime = 0.0;

 private:
  void drawFrame();
};
