// The radar's three small pieces: the tiled city map that game.pak carries,
// with the fixed mapping from world positions to map pixels; the rotation
// from map offsets to radar offsets; and the tint that flashes for the
// police.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class RadarMap {
 public:
  static constexpr int kTileSize = 256;  // map pixels a side
  static constexpr size_t kHeaderSize = 14;

  // Clears the map, then reads the entry; false, with the map left empty,
  // when it is short or holds fewer tiles than its header claims.
  bool load(std::span<const uint8_t> bytes);
  // Origin and size 0, no default tile, no tiles.
  void clear();
  // The tile's texture id; -1 outside the map or for an empty tile.
  int texture(int column, int row) const;
  // A 20.12 world position (x east, y north) in map pixels (x right, y down).
  static void worldToMap(const int32_t* position, float& mx, float& my);

  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;   // tile columns
  int32_t height = 0;  // tile rows
  int32_t defaultTile = -1;
  std::vector<uint16_t> tiles;  // row by row
};

// The rotation from map offsets to radar offsets, in 4.12.
class RadarProjection {
 public:
  explicit RadarProjection(int heading);

  void mapOffset(float dx, float dy, float& ox, float& oy) const;
  // A world position's offset from the centre in radar units; with a
  // positive maxRadius a point beyond it is pulled in onto the rim.
  void worldOffset(const int32_t* position, const int32_t* centre, float& ox, float& oy, float maxRadius) const;

  int32_t c = 4096;
  int32_t s = 0;
};

// The radar's tint: a style says how it flashes, a request waits for the
// style's own moment to be taken, and the colour eases towards the tint.
class RadarFlash {
 public:
  enum Tint : uint8_t { kWhite = 0, kBlue = 1, kRed = 2, kGrey = 3 };

  void setStyle(int style, int period);
  void process();
  // Moves the colour up to 63 a channel towards the tint's colour.
  void stepTint();

  uint8_t tint = kWhite;
  int8_t timer = 0;
  uint8_t period = 0;
  uint8_t style = 0;
  uint8_t requestedStyle = 0;
  uint8_t requestedPeriod = 0;
  int32_t cycles = 0;
  int32_t r = 255, g = 255, b = 255;

 private:
  void takeRequest();
  // Counts the timer down; true when it has run out.
  bool countDown();
  void toggle(uint8_t on, uint8_t otherwise);
};
