// The gameplay HUD's files: the radar map entry of game.pak, flat-coloured
// map tiles, and an always-loaded sprite sheet of flat-coloured sprites.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/gl_env.h"

namespace testkit {

struct RadarMapFile {
  uint16_t origin_x = 0, origin_y = 0;
  uint16_t width = 0, height = 0;  // tile columns and rows
  uint16_t default_tile = 0xFFFF;
  std::vector<uint16_t> tiles;  // row by row; 0xFFFF empty
};
// The header (with zeros in the four unread bytes), then the tiles as given.
Bytes radar_map(const RadarMapFile& map);

// A game.pak texture entry: a side x side PNG in one colour.
Bytes solid_texture(Rgba colour, int side = 16);

struct SheetFiles {
  Bytes set, png;
};
// `count` sprites in cells of 12 units, 16 to a row, each 8 x 8 units in
// colour(i) around its centre, except the `bars`, 4 wide and 12 high; the
// picture holds two texels a unit.
SheetFiles always_loaded_sheet(int count, const std::function<Rgba(int)>& colour, std::span<const int> bars = {});

}  // namespace testkit
