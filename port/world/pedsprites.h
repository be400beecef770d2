// Pedestrian sprites: the sprite animations of the walking bodies and their
// palettes, from game.pak, and the light they are drawn under.
//
// Animation positions are 8.8 fixed point (frame = position >> 8). Numbers
// run 0..549, 275 per body model.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

class TimeCycle;

// The light on the pedestrian sprites: by day the corners of a layer that
// face the sun are blended toward the ambient colour.
struct PedLight {
  float sun[3] = {0, 0, 1};  // toward the sun
  float daylight = 0;        // 0..1
  uint8_t ambient[4] = {0, 0, 0, 255};
  bool enabled = false;

  static PedLight fromTimeCycle(const TimeCycle& cycle);
  // The lit colour (red, green, blue, 255) of one layer corner; `colour`
  // holds red in its lowest byte.
  void cornerColour(const float corner[3], const float centre[3], uint32_t colour, uint8_t out[4]) const;
};

class PedSprites {
 public:
  static constexpr int kAnimations = 550;  // 275 per body model
  static constexpr int kPerModel = 275;
  static constexpr int kRecordHeader = 8;
  static constexpr int kLayerBytes = 12;
  static constexpr std::size_t kAppearanceBytes = 32;

  // Reads the animation table and the palettes named by game.pak's
  // directory; false (and an empty table) when either is missing.
  bool init();

  // The animation's record, or null when n is out of range or the table
  // does not hold its first 8 bytes.
  const uint8_t* animData(int n) const;
  int numFrames(int n) const;
  // The number of 32-byte appearance entries (palettes): a ped's two
  // appearance values stay below it.
  int appearanceCount() const { return static_cast<int>(palettes.size() / kAppearanceBytes); }
  int rate(int n) const;
  bool oneShot(int n) const;

  // Steps an 8.8 position by (rate × speed) >> 8, then applies the end rule.
  int advance(int n, int position, int speed) const;
  // The position of the next whole frame, end rule applied.
  int advanceOneFrame(int n, int position) const;
  // The end rule alone.
  int finishFrame(int n, int position) const;
  // Steps a one-shot animation; true once it reached its last frame (the
  // position then stays there). A rate of 0 or below ends it at once.
  bool advanceOneShot(int n, int& position, int speed) const;

  // The layer records of the frame that `draw` shows at this position (the
  // last frame past the end), all inside the table; null, with no layers,
  // when nothing is drawn.
  const uint8_t* frameLayers(int n, int animPosition, int& layers) const;

  // Palette entry as RGB bytes (red in the lowest byte); (248, 248, 248)
  // past the end of the palettes.
  uint32_t paletteColour(int palette, int slot) const;

  // Draws one frame of animation n lying in the ground plane at `position`
  // (units), turned by `angle` (radians). The caller sets blend, alpha-test
  // and depth state.
  void draw(const float position[3], float angle, int n, int animPosition, int basePalette, int upperPalette,
            float baseLift, float upperLift, const PedLight* light, bool mirror) const;

  std::vector<uint8_t> animTable;
  std::vector<uint8_t> palettes;

 private:
  // Position p held to the animation's frames: a one-shot holds its last
  // frame, others wrap; negative positions become 0.
  int endRule(int n, int64_t p) const;
  // True when the animation's rate in the data cannot carry a one-shot to
  // its end; the first time for each record a line names it.
  bool stalledOneShot(int n) const;

  mutable std::bitset<kAnimations> stalledReported;
};
