// The small 2D resource files of the game: sprite set files, bitmap-font
// glyph tables, and the sprite tables that game.pak holds for the effects
// and pickups.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "testkit/bytes.h"

namespace testkit {

// One 16-byte sprite record: 4 opaque bytes, then x, y, x offset, y offset,
// width and height.
struct SpriteRecord {
  std::array<uint8_t, 4> head{};
  uint16_t x = 0, y = 0;
  int16_t x_offset = 0, y_offset = 0;
  uint16_t width = 0, height = 0;
};
// u32 count, then the records.
Bytes sprite_set(std::span<const SpriteRecord> sprites);

// One 6-byte glyph record: advance, then the atlas position of its top-left.
struct GlyphRecord {
  uint16_t advance = 0, x = 0, y = 0;
};
// u16 glyph count, u16 line height, then the records.
Bytes glyph_table(uint16_t line_height, std::span<const GlyphRecord> glyphs);

// A game.pak sprite table: u16 texture id, 2 zero bytes, then rectangles of
// 4 u16 (x, y, width, height).
Bytes sprite_table(uint16_t texture, std::span<const std::array<uint16_t, 4>> rects);

}  // namespace testkit
