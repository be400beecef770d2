/*
 * Serialises the small 2D resource files with ByteWriter. Each file is a short header followed by
 * fixed-size records in the order given.
 */
#include "testkit/sprite_writer.h"

namespace testkit {

Bytes sprite_set(std::span<const SpriteRecord> sprites) {
  ByteWriter w;
  w.u32(static_cast<uint32_t>(sprites.size()));
  // Each record is 16 bytes: the 4 head bytes and six 16-bit fields.
  for (const SpriteRecord& s : sprites)
    w.bytes(s.head).u16(s.x).u16(s.y).i16(s.x_offset).i16(s.y_offset).u16(s.width).u16(s.height);
  return w.take();
}

Bytes glyph_table(uint16_t line_height, std::span<const GlyphRecord> glyphs) {
  ByteWriter w;
  w.u16(static_cast<uint16_t>(glyphs.size())).u16(line_height);
  for (const GlyphRecord& g : glyphs) w.u16(g.advance).u16(g.x).u16(g.y);
  return w.take();
}

Bytes sprite_table(uint16_t texture, std::span<const std::array<uint16_t, 4>> rects) {
  ByteWriter w;
  // No rectangle count is written; a reader can only derive it from the length, at 8 bytes per
  // rectangle after the 4-byte header.
  w.u16(texture).u16(0);
  for (const auto& r : rects) w.u16(r[0]).u16(r[1]).u16(r[2]).u16(r[3]);
  return w.take();
}

}  // namespace testkit
